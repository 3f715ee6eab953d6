#include "NumberText.h"

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "StoreError.h"

namespace store::NumberText {
namespace {

locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

// Decimal digits of |v| rounded to `precision` significant digits, and the
// power of ten of the first digit.
struct Decimal {
    QByteArray digits;
    int exponent = 0;
};

Decimal decimalOf(long double v, int precision) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.*Le", precision - 1, std::fabs(v));
    Decimal d;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.') d.digits.append(*p);
    }
    d.exponent = *p ? std::atoi(p + 1) : 0;
    return d;
}

constexpr int kGeneralDigits = 15;
constexpr std::uint64_t kTop = 1'000'000'000'000'000;  // 10^15

// |v| rounded to the general form's 15 significant digits exactly as the C
// library prints it (ties to even): 10^14 <= digits < 10^15, and the power
// of ten of the first digit. Integer arithmetic on the value's binary
// mantissa, without printing: a ledger's figures all take this way.
// False outside 1E-5 <= |v| < 1E15.
bool fifteenDigits(long double v, std::uint64_t& digits, int& exponent) {
    const long double a = std::fabs(v);
    if (!(a >= 1e-5L && a < 1e15L)) return false;
    int exp2 = 0;
    const long double fraction = std::frexp(a, &exp2);  // a = fraction * 2^exp2
    // a = mantissa / 2^scale, exactly.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    const int scale = 64 - exp2;
    int e = static_cast<int>(std::floor(std::log10(a)));
    for (int tries = 0; tries < 3; ++tries) {
        const int s = kGeneralDigits - 1 - e;  // a * 10^s lies in [10^14, 10^15)
        if (s < 0 || s > 27) return false;
        std::uint64_t five = 1;
        for (int i = 0; i < s; ++i) five *= 5;
        // a * 10^s = mantissa * 5^s / 2^(scale - s); 5^27 < 2^63.
        const unsigned __int128 n = static_cast<unsigned __int128>(mantissa) * five;
        const int shift = scale - s;
        if (shift <= 0 || shift >= 127) return false;
        unsigned __int128 q = n >> shift;
        if (q >= kTop) {
            ++e;
            continue;
        }
        if (q < kTop / 10) {
            --e;
            continue;
        }
        const unsigned __int128 rest = n - (q << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
        if (q == kTop) {
            q = kTop / 10;
            ++e;
        }
        digits = static_cast<std::uint64_t>(q);
        exponent = e;
        return true;
    }
    return false;
}

// 10^p, exact as a long double for p <= 27.
long double powerOfTen(int p) {
    long double x = 1;
    for (int i = 0; i < p; ++i) x *= 10;
    return x;
}

// Rounds |v| half away from zero at `decimals` places after the point,
// working on its 18-digit decimal expansion, and writes it with at least one
// integer digit and without trailing zeros.
QString roundedFixed(long double v, int decimals) {
    Decimal d = decimalOf(v, 18);
    int intDigits = d.exponent + 1;  // digits before the point
    int keep = intDigits + decimals;
    QByteArray kept;
    if (keep < 0) {
        kept = "0";
        intDigits = 1;
    } else if (keep >= d.digits.size()) {
        kept = d.digits;
    } else {
        kept = d.digits.left(keep);
        if (d.digits[keep] >= '5') {
            int i = kept.size() - 1;
            while (i >= 0 && kept[i] == '9') kept[i--] = '0';
            if (i >= 0) {
                kept[i] = kept[i] + 1;
            } else {
                kept.prepend('1');
                ++intDigits;
            }
        }
        if (kept.isEmpty()) kept = "0";
    }
    // Lay the digits out around the point.
    QByteArray intPart, fracPart;
    if (intDigits <= 0) {
        intPart = "0";
        fracPart = QByteArray(-intDigits, '0') + kept;
    } else if (intDigits >= kept.size()) {
        intPart = kept + QByteArray(intDigits - kept.size(), '0');
    } else {
        intPart = kept.left(intDigits);
        fracPart = kept.mid(intDigits);
    }
    fracPart = fracPart.left(decimals);
    while (fracPart.endsWith('0')) fracPart.chop(1);
    int nz = 0;
    while (nz < intPart.size() - 1 && intPart[nz] == '0') ++nz;
    intPart = intPart.mid(nz);
    bool zero = intPart == "0" && fracPart.isEmpty();
    QString out = QString::fromLatin1(intPart);
    if (!fracPart.isEmpty()) out += u'.' + QString::fromLatin1(fracPart);
    if (v < 0 && !zero) out.prepend(u'-');
    return out;
}

}  // namespace

std::optional<long double> read(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (b == e) return std::nullopt;
    const std::string_view s = text.substr(b, e - b);
    if (s == ".") return 0.0L;
    // Check the shape ourselves: strtold would also take hex, "inf" and "nan".
    // Any byte of a character beyond ASCII fails the shape too.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    int mantissaDigits = 0;
    while (i < s.size() && digit(s[i])) ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        int expDigits = 0;
        while (i < s.size() && digit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    char small[64];
    std::string large;
    const char* z = small;
    if (s.size() < sizeof small) {
        std::memcpy(small, s.data(), s.size());
        small[s.size()] = 0;
    } else {
        large.assign(s);
        z = large.c_str();
    }
    long double v = strtold_l(z, nullptr, cLocale());
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long double> read(const QString& text) {
    // Only ASCII can be a number; the blanks around go the same way.
    char small[64];
    QByteArray large;
    char* out = small;
    if (text.size() >= qsizetype(sizeof small)) {
        large.resize(text.size());
        out = large.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7f) return std::nullopt;
        out[i] = char(c);
    }
    return read(std::string_view(out, std::size_t(text.size())));
}

long double toNumber(const QString& text) {
    if (auto v = read(text)) return *v;
    throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

int general(long double value, char* out) {
    char* p = out;
    const auto put = [&](const char* text) {
        while (*text) *p++ = *text++;
    };
    if (value == 0) {
        put("0");
    } else if (std::isnan(value)) {
        put("NAN");
    } else if (std::isinf(value)) {
        put(value > 0 ? "INF" : "-INF");
    } else {
        char digits[kGeneralDigits + 1];
        int count = kGeneralDigits;
        int exponent = 0;
        std::uint64_t whole = 0;
        if (fifteenDigits(value, whole, exponent)) {
            for (int i = kGeneralDigits - 1; i >= 0; --i, whole /= 10)
                digits[i] = char('0' + whole % 10);
        } else {
            char buf[80];
            std::snprintf(buf, sizeof buf, "%.*Le", kGeneralDigits - 1, std::fabs(value));
            count = 0;
            const char* b = buf;
            for (; *b && *b != 'e'; ++b)
                if (*b >= '0' && *b <= '9') digits[count++] = *b;
            exponent = *b ? std::atoi(b + 1) : 0;
            // Next to the largest double the 15 digits round past it, to a
            // number no double holds (it would read back as infinity): such
            // a value shows as the largest the form has.
            static constexpr char kLargest[] = "179769313486231";
            if (std::fabs(value) <= std::numeric_limits<double>::max() && exponent == 308 &&
                std::memcmp(digits, kLargest, kGeneralDigits) > 0)
                std::memcpy(digits, kLargest, kGeneralDigits);
        }
        while (count > 1 && digits[count - 1] == '0') --count;
        if (value < 0) *p++ = '-';
        const auto putDigits = [&](int from, int to) {
            for (int i = from; i < to; ++i) *p++ = digits[i];
        };
        if (exponent >= 15 || exponent < -5) {
            *p++ = digits[0];
            if (count > 1) {
                *p++ = '.';
                putDigits(1, count);
            }
            p += std::snprintf(p, 8, "E%d", exponent);
        } else if (exponent < 0) {
            put("0.");
            for (int i = 0; i < -exponent - 1; ++i) *p++ = '0';
            putDigits(0, count);
        } else if (exponent + 1 >= count) {
            putDigits(0, count);
            for (int i = count; i < exponent + 1; ++i) *p++ = '0';
        } else {
            putDigits(0, exponent + 1);
            *p++ = '.';
            putDigits(exponent + 1, count);
        }
    }
    *p = 0;
    return int(p - out);
}

QString general(long double value) {
    char text[kGeneralSize];
    const int size = general(value, text);
    return QString::fromLatin1(text, size);
}

std::optional<double> throughGeneral(double value) {
    if (value == 0) return 0.0;
    std::uint64_t digits = 0;
    int exponent = 0;
    if (fifteenDigits(value, digits, exponent)) {
        // One correctly rounded division of exact operands: the extended
        // value the text reads as, as read() gives it.
        const int p = kGeneralDigits - 1 - exponent;  // -1 only for 1E15 itself, exact
        const long double x = p >= 0 ? static_cast<long double>(digits) / powerOfTen(p)
                                     : static_cast<long double>(digits) * powerOfTen(-p);
        return static_cast<double>(value < 0 ? -x : x);
    }
    char text[kGeneralSize];
    const int size = general(value, text);
    if (const auto v = read(std::string_view(text, std::size_t(size)))) return double(*v);
    return std::nullopt;
}

double generalValue(double value) {
    std::uint64_t digits = 0;
    int exponent = 0;
    if (fifteenDigits(value, digits, exponent)) {
        // Exact operands below 2^53 and 10^22: one correctly rounded
        // division, as the C library's reading of the text.
        const int p = kGeneralDigits - 1 - exponent;
        const double x = p >= 0 ? static_cast<double>(digits) / static_cast<double>(powerOfTen(p))
                                : static_cast<double>(digits) * static_cast<double>(powerOfTen(-p));
        return value < 0 ? -x : x;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const double general = strtod_l(buf, nullptr, cLocale());
    // Near the largest double the 15-digit text rounds past it: the largest
    // one the form has, rather than an infinity no reader takes.
    if (std::isinf(general) && std::isfinite(value))
        return std::copysign(1.79769313486231e308, value);
    return general;
}

QString display(double value) {
    if (!std::isfinite(value)) return general(value);
    return roundedFixed(value, 2);
}

QString round2(const QString& text) {
    const long double v = toNumber(text);
    return general(toNumber(roundedFixed(v, 2)));
}

QString product(const QString& a, const QString& b) {
    const long double x = toNumber(a);
    const long double y = toNumber(b);
    return general(x * y);
}

double reportRound2(double value) {
    // The quotient must not be rounded to a double first: 2.675 / 0.01 lies
    // just below 267.5, but the nearest double is 267.5 itself, whose tie
    // would then go to 268.
    const long double cent = 0.01;  // the double just above 0.01
    const long double q = std::nearbyintl(static_cast<long double>(value) / cent);
    return static_cast<double>(q * cent);
}

long double addRounded4(long double totalTenThousandths, double value) {
    // Ties to even in the default rounding mode; rintl is nearbyintl without
    // keeping the inexact flag, which nothing reads, at a fraction of its cost.
    return std::rintl(totalTenThousandths + static_cast<long double>(value) * 10000.0L);
}

double fromTenThousandths(long double total) {
    return static_cast<double>(total / 10000.0L);
}

}  // namespace store::NumberText
