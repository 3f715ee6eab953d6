#include "TextCopy.h"

#include <sqlcipher/sqlite3.h>

#include <QString>
#include <cmath>

#include "NumberText.h"

namespace store {
namespace {

// An integer this small is its own general form, and reads back as itself.
bool plainInteger(double d) {
    return d != 0 && std::fabs(d) < 1e15 && d == std::trunc(d);
}

QString textOf(sqlite3_value* v, bool fromNumber) {
    if (sqlite3_value_type(v) == SQLITE_NULL) return {};
    if (fromNumber) {
        const double d = sqlite3_value_double(v);
        if (plainInteger(d)) return QString::number(qint64(d));
        return NumberText::general(d);
    }
    const auto* t = static_cast<const char16_t*>(sqlite3_value_text16(v));
    return t ? QString::fromUtf16(t, sqlite3_value_bytes16(v) / 2) : QString();
}

void resultText(sqlite3_context* ctx, const QString& text) {
    sqlite3_result_text16(ctx, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

void copyText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int size = sqlite3_value_int(argv[1]);
    const bool fromNumber = sqlite3_value_int(argv[2]) != 0;
    const QString text = textOf(argv[0], fromNumber);
    resultText(ctx, size > 0 ? text.left(size) : text);
}

void copyNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    const bool fromNumber = sqlite3_value_int(argv[1]) != 0;
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (fromNumber) {
        const double d = sqlite3_value_double(v);
        if (plainInteger(d)) {
            sqlite3_result_double(ctx, d);
            return;
        }
    }
    const QString text = textOf(v, fromNumber);
    if (text.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    if (const auto n = NumberText::read(text)) {
        sqlite3_result_double(ctx, double(*n));
        return;
    }
    const auto* column = static_cast<const char16_t*>(sqlite3_value_text16(argv[2]));
    const QString message =
        QStringLiteral("'%1' is not a valid floating point value for field '%2'")
            .arg(text, QString::fromUtf16(column));
    sqlite3_result_error16(ctx, message.utf16(), int(message.size() * 2));
}

}  // namespace

void registerTextCopy(sqlite3* db) {
    constexpr int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "copy_text", 3, flags, nullptr, copyText, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "copy_number", 3, flags, nullptr, copyNumber, nullptr, nullptr,
                               nullptr);
}

}  // namespace store
