#pragma once

#include <QString>
#include <optional>
#include <string_view>

// The one place that turns texts into numbers and numbers into texts.
// Every value moves between fields and columns as text: "." is the decimal
// point, numbers are written in the general form (at most 15 significant
// digits), and computations on them run in extended precision.
namespace store::NumberText {

// Reads a text as a number: blanks around it, an optional sign, digits with
// "." as the decimal point and an optional exponent ("1E3"). "." alone is 0.
// Returns nothing for a text that is not a number (the empty text included).
std::optional<long double> read(const QString& text);

// The same of UTF-8 bytes.
std::optional<long double> read(std::string_view text);

// As read(), but a text that is not a number throws
// "'<text>' is not a valid floating point value".
long double toNumber(const QString& text);

// The general form: the shortest text with at most 15 significant digits, no
// trailing zeros, scientific ("1E20", "1.5E-6") only at 1E15 and above or
// below 0.00001.
QString general(long double value);
// The same as ASCII into `out`, which has room for kGeneralSize bytes: its
// length, the text ended by a NUL.
constexpr int kGeneralSize = 32;
int general(long double value, char* out);

// read(general(value)) as a double: the number a copy "as text" keeps of a
// stored one (-0 becomes 0). Nothing for NaN and the infinities, whose texts
// are not numbers.
std::optional<double> throughGeneral(double value);

// The double nearest the number general(value) shows, as a reader of the
// text takes it; a finite value whose text rounds past the largest double
// gives the largest the form has.
double generalValue(double value);

// The display format "#0.##": at least one integer digit, at most two
// decimals rounded half away from zero, trailing zeros and point dropped.
QString display(double value);

// Two-decimal display rounding of a stored text: read it, round to two
// decimals as "0.00" would, and write it back in the general form
// (12.5 -> "12.5", 3 -> "3", 2.006 -> "2.01"). Throws on a non-number.
QString round2(const QString& text);

// general(a * b) of two field texts, multiplied in extended precision.
// Throws on a text that is not a number.
QString product(const QString& a, const QString& b);

// Report rounding to two decimals: divide by the double nearest 0.01, round
// the quotient half to even, multiply back (2.675 -> 2.67, 0.125 -> 0.12).
double reportRound2(double value);

// Running totals of reports are fixed-point with four decimals. Adds a value
// to a total held as a whole number of ten-thousandths, rounding half to
// even. The count is a long double: exact to the last ten-thousandth below
// 1.8E15, and past that as exact as the doubles it adds, where a 64-bit
// integer would wrap round at 9.2E14.
long double addRounded4(long double totalTenThousandths, double value);
double fromTenThousandths(long double total);

// addRounded4(0, value) as a whole number, inline: a sum over a million
// rows spends more on the library's call than on the rounding. A value
// whose count does not fit in 63 bits takes the library's way.
inline qint64 tenThousandths(double value) {
    const long double x = static_cast<long double>(value) * 10000.0L;
    if (!(x < 9.0e18L && x > -9.0e18L)) return static_cast<qint64>(addRounded4(0, value));
    qint64 whole = static_cast<qint64>(x);  // toward zero
    // Exact: the part of a long double beyond its whole number.
    const long double part = x - static_cast<long double>(whole);
    if (part > 0.5L || (part == 0.5L && (whole & 1)))
        ++whole;
    else if (part < -0.5L || (part == -0.5L && (whole & 1)))
        --whole;
    return whole;
}

}  // namespace store::NumberText
