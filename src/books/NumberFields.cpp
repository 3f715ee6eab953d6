#include "NumberFields.h"

#include <cfloat>
#include <cmath>

#include "NumberText.h"
#include "StoreError.h"

namespace books {

long double fieldNumber(const QString& field, const QString& text) {
    try {
        return store::NumberText::toNumber(text);
    } catch (const store::Error& e) {
        throw store::Error(QStringLiteral("%1“%2”不是有效的数字。\n").arg(field, text) +
                           e.message());
    }
}

namespace {

// A figure that is not 0 but would be stored as 0.
bool vanishes(long double value) {
    return value != 0 && static_cast<double>(value) == 0;
}

}  // namespace

bool storable(long double value) {
    if (!std::isfinite(value) || std::fabs(value) > static_cast<long double>(DBL_MAX)) return false;
    if (vanishes(value)) return false;
    // Stored through its fifteen-digit text, which may round past the largest double.
    const auto written = store::NumberText::read(store::NumberText::general(value));
    return written && std::fabs(*written) <= static_cast<long double>(DBL_MAX);
}

std::optional<QString> typedRefusal(const QString& field, const QString& text, long double value) {
    // A long text cut short keeps the message readable.
    const QString shown = text.size() > 40 ? text.left(37) + QStringLiteral("…") : text;
    if (vanishes(value))
        return QStringLiteral("%1“%2”太小，无法保存，请重新输入！").arg(field, shown);
    if (!storable(value))
        return QStringLiteral("%1“%2”太大，无法保存，请重新输入！").arg(field, shown);
    if (value < 0) return QStringLiteral("%1“%2”不能是负数，请重新输入！").arg(field, shown);
    return std::nullopt;
}

std::optional<QString> computedRefusal(const QString& column, long double value) {
    if (storable(value)) return std::nullopt;
    return QStringLiteral("%1超出了能够保存的范围，没有保存，请检查单价和数量！").arg(column);
}

}  // namespace books
