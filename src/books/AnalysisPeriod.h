#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <string_view>

namespace books {

// The day of a sale from the text of 销售日期: the forms the program writes
// ("2026/3/14 15:18:15", "2026/3/14" at midnight) and the other year-first
// short dates a system may write ("2026-03-14", "2026.3.14", "2026年3月14日"),
// each with or without a time. Nothing for any other text.
std::optional<QDate> saleDay(const QString& text);
// The same from the text's UTF-8 bytes.
std::optional<QDate> saleDay(std::string_view utf8);

// A span of whole days, both ends included.
struct DayRange {
    QDate from, to;
    bool isValid() const { return from.isValid() && to.isValid() && from <= to; }
    qint64 days() const { return isValid() ? from.daysTo(to) + 1 : 0; }
    bool contains(const QDate& d) const { return isValid() && d >= from && d <= to; }
    bool operator==(const DayRange&) const = default;
};

enum class PeriodKind { Today, Week, Month, Year, All, Custom };

// The period's days on `today`: a calendar day, week (from Monday), month or
// year up to today; `all` for 全部 (the ledger's first to last sale day);
// `custom` for 自定义 (its ends swapped when given backwards).
DayRange periodDays(PeriodKind kind, const QDate& today, const DayRange& all = {},
                    const DayRange& custom = {});

// The span the period is compared with: the same part of the calendar
// period before (本月 on 14 March: 1-14 February; on 31 March: all of
// February, the end held to the last day of the shorter month), and for
// 自定义 the same number of days just before. 全部 has none.
std::optional<DayRange> previousDays(PeriodKind kind, const DayRange& current);

// The change from `before` to `now` in percent, "+12.5%", "-3%", "0%"; "—"
// when there was nothing before to compare with.
QString changeText(double now, double before);

}  // namespace books
