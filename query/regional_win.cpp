#include "query/regional_win.h"

#include <optional>
#include <string>

namespace quillmor::query {

namespace {

// In the ANSI code page, which the program's windows show, rather than the
// locale's own: the two differ when the user's locale is not the system's.
std::optional<std::string> Info(LCID locale, LCTYPE type) {
    type |= LOCALE_USE_CP_ACP;
    const int size = GetLocaleInfoA(locale, type, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    const int got = GetLocaleInfoA(locale, type, text.data(), size);
    if (got <= 0)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(got) - 1); // the count includes the terminating zero
    return text;
}

void Read(LCID locale, LCTYPE type, std::string& into) {
    if (auto text = Info(locale, type))
        into = std::move(*text);
}

void Read(LCID locale, LCTYPE type, bool& into) {
    if (auto text = Info(locale, type); text && !text->empty())
        into = (*text)[0] == '1';
}

} // namespace

RegionalSettings ReadRegionalSettings(LCID locale) {
    RegionalSettings r;
    Read(locale, LOCALE_SSHORTDATE, r.short_date);
    Read(locale, LOCALE_SDATE, r.date_separator);
    Read(locale, LOCALE_STIME, r.time_separator);
    Read(locale, LOCALE_ITLZERO, r.hour_leading_zero);
    Read(locale, LOCALE_ITIME, r.clock_24h);
    Read(locale, LOCALE_S1159, r.am);
    Read(locale, LOCALE_S2359, r.pm);
    Read(locale, LOCALE_ITIMEMARKPOSN, r.designator_first);
    // Windows numbers the days from Monday; ours start on Sunday.
    for (std::size_t i = 0; i < 7; ++i) {
        const auto from = static_cast<LCTYPE>((i + 6) % 7);
        Read(locale, LOCALE_SABBREVDAYNAME1 + from, r.abbrev_day_names[i]);
        Read(locale, LOCALE_SDAYNAME1 + from, r.day_names[i]);
    }
    for (std::size_t i = 0; i < 12; ++i) {
        Read(locale, LOCALE_SABBREVMONTHNAME1 + static_cast<LCTYPE>(i), r.abbrev_month_names[i]);
        Read(locale, LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(i), r.month_names[i]);
    }
    char era[80] = {};
    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (GetDateFormatA(locale, LOCALE_USE_CP_ACP, &now, "g", era, sizeof era) > 0)
        r.era = era;
    return r;
}

DateTime CurrentLocalDateTime() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

} // namespace quillmor::query
