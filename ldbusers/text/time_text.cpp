/*
 * Formats a system_clock time as ISO 8601 to the second. In UTC it ends with Z. In local time it
 * ends with a numeric offset, found by reading the broken-down local time as if it were UTC and
 * subtracting the real epoch seconds.
 */
#include "ldbusers/text/time_text.h"

#include <cstdio>
#include <ctime>

namespace quillmor::ldbusers {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // The year is made to start in March, so the leap day falls last. For example, 2000-01-01 is
    // handled as month 10 of 1999, and the steps below give 10957 days.
    y -= m <= 2;
    // This is floor division for negative years: the -399 makes year -1 fall in era -1 rather than
    // era 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

long long seconds_of(const std::tm& tm) {
    return days_from_civil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                           static_cast<unsigned>(tm.tm_mday)) *
               86400 +
           tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
}

} // namespace

std::string iso8601(SystemTime t, bool utc) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    // The watch asks from one thread, so the C library's one calendar of
    // each kind serves.
    const std::tm tm = *(utc ? std::gmtime(&secs) : std::localtime(&secs));
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = text;
    if (utc)
        return out + "Z";
    // Example: local 10:42:05 while UTC is 09:42:05 makes seconds_of exceed secs by 3600, which
    // prints +01:00. minutes is taken from the absolute value, and the sign is printed separately.
    const long long offset = seconds_of(tm) - static_cast<long long>(secs);
    const long long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(text, sizeof text, "%c%02lld:%02lld", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return out + text;
}

} // namespace quillmor::ldbusers
