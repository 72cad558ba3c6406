/*
 * Turns a DateTime into the snapshot caption by the regional settings passed in. FormatShortDate
 * walks the short date pattern in runs of one letter, filling numbers through Number, names
 * through Name and the weekday through DayOfWeek. FormatLongTime applies the clock settings, and
 * SnapshotText joins the two, leaving out the time at exactly midnight.
 */
#include "query/snapshot.h"

#include <cstddef>
#include <string_view>

namespace quillmor::query {

namespace {

// Pads single digits only: 5 gives "05", 12 stays "12", and -5, already two characters, stays as
// it is.
std::string Number(int value, bool two_digits) {
    std::string s = std::to_string(value);
    if (two_digits && s.size() < 2)
        s.insert(0, 1, '0');
    return s;
}

// 0 is Sunday (Sakamoto's method, proleptic Gregorian calendar).
int DayOfWeek(int y, int m, int d) {
    static constexpr int offset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count in the year before, so a leap day falls at the end of the counted
    // year.
    if (m < 3)
        y -= 1;
    const int w = (y + y / 4 - y / 100 + y / 400 + offset[(m - 1) % 12] + d) % 7;
    // The remainder keeps the sign of a negative sum, giving -6 to -1; adding 7 brings it into 0
    // to 6.
    return w < 0 ? w + 7 : w;
}

template <std::size_t N>
const std::string& Name(const std::array<std::string, N>& names, int index) {
    // An index out of range, such as month 13, prints this empty string rather than reading past
    // the array; being static, it stays valid after the reference is returned.
    static const std::string none;
    return index >= 0 && static_cast<std::size_t>(index) < N
               ? names[static_cast<std::size_t>(index)]
               : none;
}

} // namespace

std::string FormatShortDate(const DateTime& t, const RegionalSettings& r) {
    const std::string_view p = r.short_date;
    std::string out;
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\'') {
            // Quoted text; a doubled quote, inside or out, is one quote.
            ++i;
            if (i < p.size() && p[i] == '\'') {
                out += '\'';
                ++i;
                continue;
            }
            // An unclosed quote takes the rest of the pattern literally.
            while (i < p.size()) {
                if (p[i] == '\'') {
                    if (i + 1 < p.size() && p[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += p[i++];
            }
            continue;
        }
        if (c == '/') {
            out += r.date_separator;
            ++i;
            continue;
        }
        if (c != 'd' && c != 'M' && c != 'y' && c != 'g') {
            out += c;
            ++i;
            continue;
        }
        // The run length picks the form: for 2026, "y" or "yy" gives "26" and "yyy" or longer
        // gives "2026"; "dddd" and any longer run of d give the full day name.
        std::size_t run = 1;
        while (i + run < p.size() && p[i + run] == c)
            ++run;
        i += run;
        switch (c) {
        case 'd':
            if (run <= 2)
                out += Number(t.day, run == 2);
            else
                out += Name(run == 3 ? r.abbrev_day_names : r.day_names,
                            DayOfWeek(t.year, t.month, t.day));
            break;
        case 'M':
            if (run <= 2)
                out += Number(t.month, run == 2);
            else
                out += Name(run == 3 ? r.abbrev_month_names : r.month_names, t.month - 1);
            break;
        case 'y':
            out += run <= 2 ? Number(t.year % 100, run == 2) : std::to_string(t.year);
            break;
        default:
            out += r.era;
            break;
        }
    }
    return out;
}

std::string FormatLongTime(const DateTime& t, const RegionalSettings& r) {
    int hour = t.hour;
    if (!r.clock_24h) {
        // Hours 0 and 12 both show 12, and 13 shows 1. The designator below still reads the
        // 24-hour value, so 0:30 takes am and 12:30 takes pm.
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    std::string time = Number(hour, r.hour_leading_zero) + r.time_separator +
                       Number(t.minute, true) + r.time_separator + Number(t.second, true);
    if (r.clock_24h)
        return time;
    const std::string& designator = t.hour < 12 ? r.am : r.pm;
    return r.designator_first ? designator + " " + time : time + " " + designator;
}

std::string SnapshotText(const DateTime& t, const RegionalSettings& r) {
    std::string text = "Snap Shot at " + FormatShortDate(t, r);
    if (t.hour != 0 || t.minute != 0 || t.second != 0)
        text += " " + FormatLongTime(t, r);
    return text;
}

} // namespace quillmor::query
