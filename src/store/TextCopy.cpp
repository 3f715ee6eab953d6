#include "TextCopy.h"

#include <sqlcipher/sqlite3.h>

#include <QString>
#include <cmath>
#include <optional>

#include "Connection.h"
#include "Dataset.h"
#include "Engine.h"
#include "NumberText.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {
namespace {

// An integer this small is its own general form, and reads back as itself.
bool plainInteger(double d) {
    return d != 0 && std::fabs(d) < 1e15 && d == std::trunc(d);
}

// A number as a dataset reads it as text.
QString numberText(double d) {
    if (plainInteger(d)) return QString::number(qint64(d));
    return NumberText::general(d);
}

QString notANumber(const QString& text, const QString& column) {
    return QStringLiteral("'%1' is not a valid floating point value for field '%2'")
        .arg(text, column);
}

QString textOf(sqlite3_value* v, bool fromNumber) {
    if (sqlite3_value_type(v) == SQLITE_NULL) return {};
    if (fromNumber) return numberText(sqlite3_value_double(v));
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
    const QString message = notANumber(text, QString::fromUtf16(column));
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

int copyAsText(Connection& connection, const QString& from, const QString& to,
               const QStringList& columns) {
    Engine& engine = connection.engine();
    if (engine.dialect() == Dialect::File) {
        engine.exec(Statement::deleteAllSql(to));
        return engine.exec(Statement::insertCopySql(from, to, columns));
    }
    // Another till's refill of the same table waits here until this one's
    // transaction ends; only then does its delete see these rows to remove.
    engine.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE")
                    .arg(Statement::quoted(knownTable(to).name)));
    engine.exec(Statement::deleteAllSql(to));

    const TableDef& source = knownTable(from);
    const TableDef& target = knownTable(to);
    QList<ColumnDef> written;
    std::vector<bool> fromNumber;
    for (const QString& name : columns) {
        const ColumnDef* in = source.column(name);
        const ColumnDef* out = target.column(name);
        if (!in || !out)
            throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(name, in ? to : from));
        written << *out;
        fromNumber.push_back(in->type != ColumnType::Text);
    }
    Dataset rows(connection, Statement::columnsOf(from, columns));
    rows.open();
    std::vector<int> at;
    for (const QString& name : columns) at.push_back(rows.columnIndex(name));
    const std::unique_ptr<BulkWriter> writer = engine.bulkWriter(target, written);
    const int count = rows.rowCount();
    for (int r = 0; r < count; ++r) {
        for (int i = 0; i < int(written.size()); ++i) {
            const ColumnDef& out = written[i];
            const int c = at[std::size_t(i)];
            const bool number = fromNumber[std::size_t(i)];
            const std::optional<double> value = number ? rows.numberAt(r, c) : std::nullopt;
            if (out.type != ColumnType::Text && number && value && plainInteger(*value)) {
                writer->setNumber(i, *value);
                continue;
            }
            const QString text = !number ? rows.textAt(r, c)
                                 : value ? numberText(*value)
                                         : QString();
            if (out.type == ColumnType::Text) {
                writer->setText(i, out.size > 0 ? text.left(out.size) : text);
            } else if (text.isEmpty()) {
                writer->setNull(i);
            } else if (const auto n = NumberText::read(text)) {
                writer->setNumber(i, double(*n));
            } else {
                throw Error(notANumber(text, out.name));
            }
        }
        writer->insert();
    }
    writer->finish();
    connection.noteWrite();
    return count;
}

}  // namespace store
