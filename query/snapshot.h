// "Snap Shot at " and the date and time of an answer, in the user's regional
// format. Platform-free: the regional settings and the local time come in as
// plain values (query/regional_win.h reads both on Windows).
#pragma once

#include <array>
#include <string>

namespace quillmor::query {

// The user's regional date and time settings, as Windows keeps them.
struct RegionalSettings {
    // Short date pattern, as LOCALE_SSHORTDATE gives it: d dd ddd dddd,
    // M MM MMM MMMM, y yy yyyy, g gg; text in single quotes is literal ('' is
    // a quote); "/" stands for date_separator; anything else is literal.
    std::string short_date = "M/d/yyyy";
    std::string date_separator = "/";
    std::string time_separator = ":";
    bool hour_leading_zero = false; // LOCALE_ITLZERO
    bool clock_24h = false;         // LOCALE_ITIME
    std::string am = "AM";          // LOCALE_S1159
    std::string pm = "PM";          // LOCALE_S2359
    bool designator_first = false;  // LOCALE_ITIMEMARKPOSN
    // Names for ddd, dddd (index 0 is Sunday), MMM, MMMM (index 0 is January),
    // and the era for g; empty names print nothing.
    std::array<std::string, 7> abbrev_day_names{};
    std::array<std::string, 7> day_names{};
    std::array<std::string, 12> abbrev_month_names{};
    std::array<std::string, 12> month_names{};
    std::string era;
};

// A local date and time; milliseconds play no part.
struct DateTime {
    int year = 1899;
    int month = 12; // 1 to 12
    int day = 30;   // 1 to 31
    int hour = 0;   // 0 to 23
    int minute = 0;
    int second = 0;
};

// The date by the short date pattern.
std::string FormatShortDate(const DateTime& t, const RegionalSettings& r);

// The long time: hour (two digits when hour_leading_zero), two-digit minutes
// and seconds, joined by time_separator; on a 12-hour clock the hour runs
// 12, 1, ..., 11 and the designator follows after a blank, or precedes with a
// blank after it.
std::string FormatLongTime(const DateTime& t, const RegionalSettings& r);

// "Snap Shot at ", the date, then a blank and the time unless hour, minute
// and second are all zero.
std::string SnapshotText(const DateTime& t, const RegionalSettings& r);

} // namespace quillmor::query
