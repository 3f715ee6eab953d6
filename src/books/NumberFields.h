#pragma once

#include <QString>
#include <optional>

// The figures a user types into a price or quantity field, checked before
// anything is written: a number, not negative, and small enough for the
// file to hold; the same for an amount computed from them.
namespace books {

// The field's text as a number. A text that is not one throws store::Error
// naming the field and the text, with the engine's conversion text on a
// second line: "进货数量“abc”不是有效的数字。\n'abc' is not a valid ...".
long double fieldNumber(const QString& field, const QString& text);

// Why a figure typed into `field` cannot be stored: negative, beyond what
// the file holds, or so small that it would be stored as 0. Nothing when it can.
std::optional<QString> typedRefusal(const QString& field, const QString& text, long double value);

// Why a figure computed for `column` (an amount, a running total) cannot be
// stored: beyond what the file holds. Nothing when it can.
std::optional<QString> computedRefusal(const QString& column, long double value);

// Whether a value fits a stored number (a finite double, not 0 where the
// value is not).
bool storable(long double value);

}  // namespace books
