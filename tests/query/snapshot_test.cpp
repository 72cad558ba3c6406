// The snapshot label's text in several regional settings.
#include "query/snapshot.h"

#include <gtest/gtest.h>

using quillmor::query::DateTime;
using quillmor::query::FormatShortDate;
using quillmor::query::RegionalSettings;
using quillmor::query::SnapshotText;

namespace {

// A 12-hour clock with no leading zero on the hour and the designator after the time. us_zero and
// empty_designator below start from this and change one field each.
RegionalSettings UnitedStates() {
    RegionalSettings r;
    r.short_date = "M/d/yyyy";
    r.date_separator = "/";
    r.time_separator = ":";
    r.hour_leading_zero = false;
    r.clock_24h = false;
    r.am = "AM";
    r.pm = "PM";
    r.designator_first = false;
    return r;
}

// A 24-hour clock with a leading zero and empty designators. designator_first keeps its default.
RegionalSettings Germany() {
    RegionalSettings r;
    r.short_date = "dd.MM.yyyy";
    r.date_separator = ".";
    r.time_separator = ":";
    r.hour_leading_zero = true;
    r.clock_24h = true;
    r.am = "";
    r.pm = "";
    return r;
}

// Like UnitedStates, but with a year-first date and the designator placed before the time.
RegionalSettings Korea() {
    RegionalSettings r;
    r.short_date = "yyyy-MM-dd";
    r.date_separator = "-";
    r.time_separator = ":";
    r.hour_leading_zero = false;
    r.clock_24h = false;
    r.am = "AM";
    r.pm = "PM";
    r.designator_first = true;
    return r;
}

// The label is "Snap Shot at ", the short date, a blank, then the time. On a 12-hour clock, hour 0
// reads as 12 AM, 12 as 12 PM and 13 as 1 PM, and minutes and seconds always take two digits. Only
// exactly 00:00:00 drops the time; one second later it shows. An empty designator still leaves its
// separating blank at the end.
TEST(SnapshotText, ClocksDesignatorsAndMidnight) {
    struct Case {
        const char* name;
        RegionalSettings r;
        DateTime t;
        const char* text;
    };
    // Each variant copies a base setting and changes a single field, so its case shows the effect
    // of that field alone.
    RegionalSettings us_zero = UnitedStates();
    us_zero.hour_leading_zero = true;
    RegionalSettings de_no_zero = Germany();
    de_no_zero.hour_leading_zero = false;
    RegionalSettings dots = Germany();
    dots.time_separator = ".";
    RegionalSettings empty_designator = UnitedStates();
    empty_designator.am = "";
    const Case cases[] = {
        {"12 h afternoon",
         UnitedStates(),
         {2024, 3, 7, 14, 5, 9},
         "Snap Shot at 3/7/2024 2:05:09 PM"},
        {"12 h morning",
         UnitedStates(),
         {2024, 3, 7, 9, 30, 0},
         "Snap Shot at 3/7/2024 9:30:00 AM"},
        {"12 h noon is 12 PM",
         UnitedStates(),
         {2024, 12, 31, 12, 0, 0},
         "Snap Shot at 12/31/2024 12:00:00 PM"},
        {"12 h just after midnight is 12 AM",
         UnitedStates(),
         {2024, 1, 1, 0, 0, 1},
         "Snap Shot at 1/1/2024 12:00:01 AM"},
        {"12 h 11 PM",
         UnitedStates(),
         {2024, 1, 1, 23, 59, 59},
         "Snap Shot at 1/1/2024 11:59:59 PM"},
        {"12 h with leading zero",
         us_zero,
         {2024, 1, 1, 13, 2, 3},
         "Snap Shot at 1/1/2024 01:02:03 PM"},
        {"midnight exactly shows the date alone",
         UnitedStates(),
         {2024, 1, 1, 0, 0, 0},
         "Snap Shot at 1/1/2024"},
        {"24 h with leading zero",
         Germany(),
         {2024, 3, 7, 9, 5, 9},
         "Snap Shot at 07.03.2024 09:05:09"},
        {"24 h afternoon", Germany(), {2024, 3, 7, 14, 5, 9}, "Snap Shot at 07.03.2024 14:05:09"},
        {"24 h without leading zero",
         de_no_zero,
         {2024, 3, 7, 9, 5, 9},
         "Snap Shot at 07.03.2024 9:05:09"},
        {"24 h noon", Germany(), {2024, 3, 7, 12, 0, 0}, "Snap Shot at 07.03.2024 12:00:00"},
        {"24 h 00:00:01", Germany(), {2024, 3, 7, 0, 0, 1}, "Snap Shot at 07.03.2024 00:00:01"},
        {"24 h midnight exactly", Germany(), {2024, 3, 7, 0, 0, 0}, "Snap Shot at 07.03.2024"},
        {"regional time separator",
         dots,
         {2024, 3, 7, 9, 5, 9},
         "Snap Shot at 07.03.2024 09.05.09"},
        {"designator before the time",
         Korea(),
         {2024, 3, 7, 14, 5, 9},
         "Snap Shot at 2024-03-07 PM 2:05:09"},
        {"designator before, morning",
         Korea(),
         {2024, 3, 7, 0, 30, 0},
         "Snap Shot at 2024-03-07 AM 12:30:00"},
        {"empty designator keeps its blank",
         empty_designator,
         {2024, 3, 7, 1, 0, 0},
         "Snap Shot at 3/7/2024 1:00:00 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SnapshotText(c.t, c.r), c.text);
    }
}

// A '/' in the pattern becomes the date separator, so dd/MM/yyyy with "-" gives 05-01-2024. A
// single y gives the year's last digits unpadded (2009 gives 9), yy gives two digits, and yyyy or
// even five y give all four. Quoted text is copied byte for byte, and a doubled quote gives one
// quote whether inside quotes or out.
TEST(SnapshotText, ShortDatePatterns) {
    struct Case {
        const char* pattern;
        const char* separator;
        DateTime t;
        const char* date;
    };
    const Case cases[] = {
        {"M/d/yyyy", "/", {2024, 3, 7}, "3/7/2024"},
        {"MM/dd/yy", "/", {2009, 3, 7}, "03/07/09"},
        {"d/M/y", "/", {2009, 11, 17}, "17/11/9"},
        {"dd.MM.yyyy", ".", {1999, 12, 31}, "31.12.1999"},
        {"yyyy-MM-dd", "-", {2024, 1, 5}, "2024-01-05"},
        {"dd/MM/yyyy", "-", {2024, 1, 5}, "05-01-2024"},
        {"yyyy/MM/dd", ".", {2024, 1, 5}, "2024.01.05"},
        {"d.M.yyyy 'r.'", ".", {2024, 1, 5}, "5.1.2024 r."},
        {"yyyy'\xc4\xea'M'\xd4\xc2'd'\xc8\xd5'",
         "/",
         {2024, 1, 5},
         "2024\xc4\xea"
         "1\xd4\xc2"
         "5\xc8\xd5"},
        {"dd''MM", "/", {2024, 1, 5}, "05'01"},
        {"'it''s' d", "/", {2024, 1, 5}, "it's 5"},
        {"yyyyy", "/", {2024, 1, 5}, "2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        RegionalSettings r;
        r.short_date = c.pattern;
        r.date_separator = c.separator;
        EXPECT_EQ(FormatShortDate(c.t, r), c.date);
    }
}

// ddd and dddd give the abbreviated and full day names, MMM and MMMM the month names, and gg the
// era. The weekday is computed from the date, which the leap day 2024-02-29 (a Thursday) and dates
// in 1900 and 2107 check.
TEST(SnapshotText, DayAndMonthNames) {
    RegionalSettings r;
    r.abbrev_day_names = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    r.day_names = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    r.abbrev_month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    r.month_names = {"January", "February", "March",     "April",   "May",      "June",
                     "July",    "August",   "September", "October", "November", "December"};
    r.era = "A.D.";
    struct Case {
        const char* pattern;
        DateTime t;
        const char* date;
    };
    const Case cases[] = {
        {"ddd d MMM yyyy", {2024, 3, 7}, "Thu 7 Mar 2024"},
        {"dddd, MMMM dd, yyyy", {2000, 1, 1}, "Saturday, January 01, 2000"},
        {"dddd", {2024, 2, 29}, "Thursday"},
        {"dddd", {1900, 3, 4}, "Sunday"},
        {"dddd", {2107, 12, 31}, "Saturday"},
        {"MMM", {2024, 12, 1}, "Dec"},
        {"d/M/yyyy gg", {2024, 3, 7}, "7/3/2024 A.D."},
    };
    // r is shared across the cases, so each case replaces only the pattern and keeps the names set
    // above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        r.short_date = c.pattern;
        EXPECT_EQ(FormatShortDate(c.t, r), c.date);
    }
}

} // namespace
