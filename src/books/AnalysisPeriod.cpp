/*
 * Reads a sale day out of date text and works out the day spans that reports compare. dayOf takes
 * a four-digit year, then a month and a day split either by one repeated separator or by the
 * Chinese year, month and day marks, and accepts only a time of day after them, which isTime
 * checks. saleDay hands UTF-16 straight to dayOf, and hands over UTF-8 bytes the same way only
 * when they are all ASCII. periodDays gives the current span for a period kind, previousDays the
 * span it is compared with, and changeText the percentage between two totals.
 */
#include "AnalysisPeriod.h"

#include <string_view>

#include "NumberText.h"

namespace books {
namespace {

// The parsing below runs on UTF-16 (a QString) and on the UTF-8 bytes the
// engine hands out when they are plain ASCII, with the same rules.
template <class C>
using View = std::basic_string_view<C>;

bool isBlank(char16_t c) {
    return QChar(c).isSpace();
}
bool isBlank(char c) {
    // For bytes only the ASCII space and the controls from tab through carriage return count as
    // blank.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

template <class C>
View<C> trimmed(View<C> s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

template <class C>
bool is(C c, char16_t wanted) {
    // On bytes a non-ASCII wanted character such as 年 never matches, since one byte cannot hold
    // it.
    return char16_t(c) == wanted && (sizeof(C) > 1 || wanted < 0x80);
}

// Reads up to `maxDigits` digits at `i`; -1 when there is none.
template <class C>
int digits(View<C> s, std::size_t& i, int maxDigits) {
    int value = 0, n = 0;
    // Stops after maxDigits, so reading "20261" with a limit of 4 yields 2026 and leaves i on the
    // final 1.
    while (i < s.size() && n < maxDigits && s[i] >= C('0') && s[i] <= C('9')) {
        value = value * 10 + int(s[i] - C('0'));
        ++i;
        ++n;
    }
    return n == 0 ? -1 : value;
}

// `mark` at the start (or the end) of `t`, letters in either case.
template <class C>
bool hasMark(View<C> t, std::u16string_view mark, bool atEnd) {
    if (t.size() < mark.size()) return false;
    const std::size_t from = atEnd ? t.size() - mark.size() : 0;
    for (std::size_t i = 0; i < mark.size(); ++i) {
        char16_t c = char16_t(t[from + i]);
        // Only ASCII letters are upper-cased and the marks are given in upper case, so "pm"
        // matches "PM"; on bytes any non-ASCII byte fails, so 上午 and 下午 can match only in UTF-16.
        if (sizeof(C) == 1 && c >= 0x80) return false;
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        if (c != mark[i]) return false;
    }
    return true;
}

// A time of day after the date: "15:18:15", "3:18 PM", "下午3:18:15".
template <class C>
bool isTime(View<C> t) {
    t = trimmed(t);
    for (std::u16string_view mark : {u"上午", u"下午", u"AM", u"PM"}) {
        // Each mark is stripped from either end, so "下午3:18:15" and "3:18 PM" both reduce to the
        // bare time.
        if (hasMark(t, mark, false)) t = trimmed(t.substr(mark.size()));
        if (hasMark(t, mark, true)) t = trimmed(t.substr(0, t.size() - mark.size()));
    }
    std::size_t i = 0;
    const int hour = digits(t, i, 2);
    if (hour < 0 || hour > 23 || i >= t.size() || !is(t[i], u':')) return false;
    ++i;
    const std::size_t minuteAt = i;
    const int minute = digits(t, i, 2);
    // The hour may have one or two digits, but minutes and seconds need exactly two: "3:18" passes
    // and "3:8" fails.
    if (minute < 0 || minute > 59 || i - minuteAt != 2) return false;
    if (i < t.size() && is(t[i], u':')) {
        ++i;
        const std::size_t secondAt = i;
        const int second = digits(t, i, 2);
        if (second < 0 || second > 59 || i - secondAt != 2) return false;
        if (i < t.size() && is(t[i], u'.')) {
            ++i;
            if (digits(t, i, 9) < 0) return false;
        }
    }
    // Anything left after the time, such as a zone suffix, rejects the whole text.
    return i == t.size();
}

template <class C>
std::optional<QDate> dayOf(View<C> text) {
    const View<C> s = trimmed(text);
    std::size_t i = 0;
    const int year = digits(s, i, 4);
    // Exactly four year digits must be followed by more text, so "2026" alone or "26/3/14" is no
    // date.
    if (year < 0 || i != 4 || i >= s.size()) return std::nullopt;
    const C first = s[i++];
    const bool chinese = is(first, u'年');
    if (!chinese && !is(first, u'/') && !is(first, u'-') && !is(first, u'.')) return std::nullopt;
    const int month = digits(s, i, 2);
    if (month < 0 || i >= s.size()) return std::nullopt;
    const C second = s[i++];
    // With 年 the month must end in 月; otherwise the first separator must repeat, so "2026/3-14" is
    // refused.
    if (chinese ? !is(second, u'月') : second != first) return std::nullopt;
    const int day = digits(s, i, 2);
    if (day < 0) return std::nullopt;
    if (chinese && i < s.size() && is(s[i], u'日')) ++i;
    const QDate date(year, month, day);
    // QDate rejects impossible days such as 2026/2/30.
    if (!date.isValid()) return std::nullopt;
    if (i == s.size()) return date;
    // Only a time may follow, after a blank or ISO's "T".
    if (!is(s[i], u' ') && !is(s[i], u'T') && !(chinese && is(s[i - 1], u'日')))
        return std::nullopt;
    // After an ISO "T" the time starts at the next character; after a blank, or directly after 日,
    // it starts here.
    if (!isTime(s.substr(is(s[i], u'T') ? i + 1 : i))) return std::nullopt;
    return date;
}

}  // namespace

std::optional<QDate> saleDay(const QString& text) {
    return dayOf(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                     std::size_t(text.size())));
}

std::optional<QDate> saleDay(std::string_view utf8) {
    // Any byte of 0x80 or above means non-ASCII UTF-8, which is converted so the Chinese marks can
    // be compared; pure ASCII is parsed in place without a copy.
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            return saleDay(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    return dayOf(utf8);
}

DayRange periodDays(PeriodKind kind, const QDate& today, const DayRange& all,
                    const DayRange& custom) {
    switch (kind) {
        case PeriodKind::Today:
            return {today, today};
        case PeriodKind::Week:
            // dayOfWeek is 1 for Monday, so on a Saturday (6) this steps back 5 days to that
            // week's Monday.
            return {today.addDays(1 - today.dayOfWeek()), today};
        case PeriodKind::Month:
            return {QDate(today.year(), today.month(), 1), today};
        case PeriodKind::Year:
            return {QDate(today.year(), 1, 1), today};
        case PeriodKind::All:
            return all;
        case PeriodKind::Custom:
            // The ends are swapped only when both are valid; a half-filled custom range is
            // returned as given.
            if (custom.from.isValid() && custom.to.isValid() && custom.to < custom.from)
                return {custom.to, custom.from};
            return custom;
    }
    return {};
}

std::optional<DayRange> previousDays(PeriodKind kind, const DayRange& current) {
    if (!current.isValid()) return std::nullopt;
    const QDate& from = current.from;
    const QDate& to = current.to;
    // The same stretch of the calendar period before, held to its end.
    const auto sameStretch = [&](const QDate& before, const QDate& beforeEnd) {
        // The earlier span keeps the current span's length and is clamped to the day before the
        // current start: 1–31 March 2026 gives 1 February plus 30 days, which is 3 March, cut back
        // to 28 February.
        const QDate end = before.addDays(from.daysTo(to));
        return DayRange{before, std::min(end, beforeEnd)};
    };
    switch (kind) {
        case PeriodKind::Today:
            return DayRange{from.addDays(-1), from.addDays(-1)};
        case PeriodKind::Week:
            return DayRange{from.addDays(-7), to.addDays(-7)};
        case PeriodKind::Month: {
            const QDate before = from.addMonths(-1);
            return sameStretch(before, from.addDays(-1));
        }
        case PeriodKind::Year: {
            const QDate before = from.addYears(-1);
            // The end day is clamped to that month's length a year earlier: on 29 February 2024
            // the comparison runs from 1 January to 28 February 2023.
            const QDate end(before.year(), to.month(),
                            std::min(to.day(), QDate(before.year(), to.month(), 1).daysInMonth()));
            return DayRange{before, std::min(end, from.addDays(-1))};
        }
        case PeriodKind::All:
            return std::nullopt;
        case PeriodKind::Custom: {
            const qint64 length = current.days();
            // A custom span of 11–20 March (10 days) is compared with 1–10 March.
            return DayRange{from.addDays(-length), from.addDays(-1)};
        }
    }
    return std::nullopt;
}

QString changeText(double now, double before) {
    if (before == 0) return QStringLiteral("—");
    // Dividing by the absolute value keeps the sign meaning "up": going from -100 to -50 gives
    // +50%.
    const double percent = (now - before) / std::abs(before) * 100;
    const QString number =
        store::NumberText::display(store::NumberText::reportRound2(percent));
    // No plus sign is added when the rounded text is "0", so a tiny rise does not show as "+0%".
    return (percent > 0 && number != u"0" ? QStringLiteral("+") : QString()) + number + u'%';
}

}  // namespace books
