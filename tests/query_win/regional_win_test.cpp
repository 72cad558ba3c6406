// The regional settings read from Windows: fed to SnapshotText they must give
// the date and time as Windows itself formats them for the same locale.
#include "query/regional_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using quillmor::query::CurrentLocalDateTime;
using quillmor::query::DateTime;
using quillmor::query::FormatLongTime;
using quillmor::query::FormatShortDate;
using quillmor::query::ReadRegionalSettings;
using quillmor::query::SnapshotText;

namespace {

SYSTEMTIME ToSystemTime(const DateTime& t) {
    SYSTEMTIME s{};
    s.wYear = static_cast<WORD>(t.year);
    s.wMonth = static_cast<WORD>(t.month);
    s.wDay = static_cast<WORD>(t.day);
    s.wHour = static_cast<WORD>(t.hour);
    s.wMinute = static_cast<WORD>(t.minute);
    s.wSecond = static_cast<WORD>(t.second);
    // If FILETIME cannot hold the date, both calls fail and s keeps the fields set above, with a
    // day of the week of 0.
    FILETIME f{}; // fills in the day of the week
    SystemTimeToFileTime(&s, &f);
    FileTimeToSystemTime(&f, &s);
    return s;
}

std::string WindowsShortDate(LCID locale, const DateTime& t) {
    const SYSTEMTIME s = ToSystemTime(t);
    char text[128] = {};
    // The buffer starts zeroed, so a failed call returns an empty string; the test below asserts
    // against that for the date.
    GetDateFormatA(locale, DATE_SHORTDATE | LOCALE_USE_CP_ACP, &s, nullptr, text, sizeof text);
    return text;
}

std::string WindowsLongTime(LCID locale, const DateTime& t) {
    const SYSTEMTIME s = ToSystemTime(t);
    char text[128] = {};
    // No TIME_ flags are given, so the locale's own long time format applies, seconds and any
    // designator included.
    GetTimeFormatA(locale, LOCALE_USE_CP_ACP, &s, nullptr, text, sizeof text);
    return text;
}

TEST(RegionalSettings, FormatAsWindowsDoesForEachLocale) {
    struct Locale {
        const char* name;
        LCID id;
    };
    const Locale locales[] = {
        {"user default", LOCALE_USER_DEFAULT},
        {"en-US, 12 h, designator after", 0x0409},
        {"en-GB, 24 h, leading zero", 0x0809},
        {"de-DE, dotted date", 0x0407},
        {"fr-FR", 0x040c},
        {"ja-JP, 24 h without leading zero", 0x0411},
        {"ko-KR, designator before", 0x0412},
        {"sv-SE, ISO date", 0x041d},
        {"pl-PL", 0x0415},
    };
    // These include midnight exactly, one second after it, noon and the last second of a day, the
    // hours where a 12-hour clock and the snapshot's dropped time differ.
    const DateTime times[] = {
        {2024, 3, 7, 14, 5, 9},     {2009, 1, 5, 0, 0, 1},   {2024, 12, 31, 12, 0, 0},
        {1999, 11, 28, 23, 59, 59}, {2107, 6, 15, 9, 30, 0}, {1980, 1, 1, 0, 0, 0},
    };
    for (const auto& l : locales) {
        // The settings are read once per locale and used for every time below.
        const auto settings = ReadRegionalSettings(l.id);
        for (const auto& t : times) {
            char when[64];
            std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month,
                          t.day, t.hour, t.minute, t.second);
            SCOPED_TRACE(std::string(l.name) + " at " + when);
            const std::string date = WindowsShortDate(l.id, t);
            const std::string time = WindowsLongTime(l.id, t);
            ASSERT_FALSE(date.empty());
            EXPECT_EQ(FormatShortDate(t, settings), date);
            EXPECT_EQ(FormatLongTime(t, settings), time);
            // Only exact midnight drops the time: at 00:00:01 the time is still shown.
            const bool midnight = t.hour == 0 && t.minute == 0 && t.second == 0;
            // For 14:05:09 the expected text is "Snap Shot at ", the date, a space, then Windows'
            // formatted time.
            EXPECT_EQ(SnapshotText(t, settings),
                      "Snap Shot at " + date + (midnight ? "" : " " + time));
        }
    }
}

TEST(RegionalSettings, ReadsTheSettingsThatDecideTheLayout) {
    struct Case {
        const char* name;
        LCID id;
        bool clock_24h;
        bool designator_first;
    };
    const Case cases[] = {
        {"en-US", 0x0409, false, false},
        {"en-GB", 0x0809, true, false},
        {"ko-KR", 0x0412, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ReadRegionalSettings(c.id);
        EXPECT_EQ(r.clock_24h, c.clock_24h);
        EXPECT_EQ(r.designator_first, c.designator_first);
        EXPECT_FALSE(r.short_date.empty());
        EXPECT_FALSE(r.time_separator.empty());
    }
    // Besides the layout flags, the names read for en-US are checked: designators, and day and
    // month names in their arrays, which start at Sunday and January.
    const auto us = ReadRegionalSettings(0x0409);
    EXPECT_EQ(us.am, "AM");
    EXPECT_EQ(us.pm, "PM");
    EXPECT_EQ(us.day_names[0], "Sunday");
    EXPECT_EQ(us.day_names[1], "Monday");
    EXPECT_EQ(us.abbrev_month_names[0], "Jan");
    EXPECT_EQ(us.month_names[11], "December");
}

TEST(RegionalSettings, CurrentLocalDateTimeIsTheLocalTime) {
    // Each attempt brackets CurrentLocalDateTime between two GetLocalTime reads, and up to five
    // attempts are made.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SYSTEMTIME before{}, after{};
        GetLocalTime(&before);
        const DateTime now = CurrentLocalDateTime();
        GetLocalTime(&after);
        // Differing seconds mean the fields may disagree anywhere up to the year, so the attempt
        // is retried rather than compared.
        if (before.wSecond != after.wSecond)
            continue; // a second boundary passed
        EXPECT_EQ(now.year, before.wYear);
        EXPECT_EQ(now.month, before.wMonth);
        EXPECT_EQ(now.day, before.wDay);
        EXPECT_EQ(now.hour, before.wHour);
        EXPECT_EQ(now.minute, before.wMinute);
        EXPECT_EQ(now.second, before.wSecond);
        return;
    }
    // Reached only when all five attempts straddled a second boundary.
    FAIL() << "the clock never held still for a second";
}

} // namespace
