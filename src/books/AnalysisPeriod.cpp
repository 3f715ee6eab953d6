#include "AnalysisPeriod.h"

#include "NumberText.h"

namespace books {
namespace {

// Reads up to `maxDigits` digits at `i`; -1 when there is none.
int digits(const QString& s, qsizetype& i, int maxDigits) {
    int value = 0, n = 0;
    while (i < s.size() && n < maxDigits && s[i] >= u'0' && s[i] <= u'9') {
        value = value * 10 + (s[i].unicode() - u'0');
        ++i;
        ++n;
    }
    return n == 0 ? -1 : value;
}

// A time of day after the date: "15:18:15", "3:18 PM", "下午3:18:15".
bool isTime(QString t) {
    t = t.trimmed();
    for (const QString& mark : {QStringLiteral("上午"), QStringLiteral("下午"),
                                QStringLiteral("AM"), QStringLiteral("PM")}) {
        if (t.startsWith(mark, Qt::CaseInsensitive)) t = t.mid(mark.size()).trimmed();
        if (t.endsWith(mark, Qt::CaseInsensitive)) t = t.chopped(mark.size()).trimmed();
    }
    qsizetype i = 0;
    const int hour = digits(t, i, 2);
    if (hour < 0 || hour > 23 || i >= t.size() || t[i] != u':') return false;
    ++i;
    const qsizetype minuteAt = i;
    const int minute = digits(t, i, 2);
    if (minute < 0 || minute > 59 || i - minuteAt != 2) return false;
    if (i < t.size() && t[i] == u':') {
        ++i;
        const qsizetype secondAt = i;
        const int second = digits(t, i, 2);
        if (second < 0 || second > 59 || i - secondAt != 2) return false;
        if (i < t.size() && t[i] == u'.') {
            ++i;
            if (digits(t, i, 9) < 0) return false;
        }
    }
    return i == t.size();
}

}  // namespace

std::optional<QDate> saleDay(const QString& text) {
    const QString s = text.trimmed();
    qsizetype i = 0;
    const qsizetype yearAt = i;
    const int year = digits(s, i, 4);
    if (year < 0 || i - yearAt != 4 || i >= s.size()) return std::nullopt;
    const QChar first = s[i++];
    const bool chinese = first == u'年';
    if (!chinese && first != u'/' && first != u'-' && first != u'.') return std::nullopt;
    const int month = digits(s, i, 2);
    if (month < 0 || i >= s.size()) return std::nullopt;
    const QChar second = s[i++];
    if (chinese ? second != u'月' : second != first) return std::nullopt;
    const int day = digits(s, i, 2);
    if (day < 0) return std::nullopt;
    if (chinese && i < s.size() && s[i] == u'日') ++i;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    if (i == s.size()) return date;
    // Only a time may follow, after a blank or ISO's "T".
    if (s[i] != u' ' && s[i] != u'T' && !(chinese && s[i - 1] == u'日')) return std::nullopt;
    if (!isTime(s.mid(s[i] == u'T' ? i + 1 : i))) return std::nullopt;
    return date;
}

DayRange periodDays(PeriodKind kind, const QDate& today, const DayRange& all,
                    const DayRange& custom) {
    switch (kind) {
        case PeriodKind::Today:
            return {today, today};
        case PeriodKind::Week:
            return {today.addDays(1 - today.dayOfWeek()), today};
        case PeriodKind::Month:
            return {QDate(today.year(), today.month(), 1), today};
        case PeriodKind::Year:
            return {QDate(today.year(), 1, 1), today};
        case PeriodKind::All:
            return all;
        case PeriodKind::Custom:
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
            const QDate end(before.year(), to.month(),
                            std::min(to.day(), QDate(before.year(), to.month(), 1).daysInMonth()));
            return DayRange{before, std::min(end, from.addDays(-1))};
        }
        case PeriodKind::All:
            return std::nullopt;
        case PeriodKind::Custom: {
            const qint64 length = current.days();
            return DayRange{from.addDays(-length), from.addDays(-1)};
        }
    }
    return std::nullopt;
}

QString changeText(double now, double before) {
    if (before == 0) return QStringLiteral("—");
    const double percent = (now - before) / std::abs(before) * 100;
    const QString number = store::NumberText::display(percent);
    return (percent > 0 && number != u"0" ? QStringLiteral("+") : QString()) + number + u'%';
}

}  // namespace books
