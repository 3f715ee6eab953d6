#include "TextCopy.h"

#include <sqlcipher/sqlite3.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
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

QString notANumber(const QString& text, const QString& column) {
    return QStringLiteral("'%1' is not a valid floating point value for field '%2'")
        .arg(text, column);
}

// How many bytes of UTF-8 `text` hold its first `size` UTF-16 units (what a
// QString counts). A character that takes two units and would be cut in
// half is left out whole: half of it is no text.
std::size_t cutUtf8(const unsigned char* text, std::size_t bytes, int size) {
    std::size_t at = 0;
    int units = 0;
    while (at < bytes) {
        const unsigned char lead = text[at];
        const int need = lead >= 0xf0 ? 2 : 1;
        if (units + need > size) break;
        units += need;
        ++at;
        while (at < bytes && (text[at] & 0xc0) == 0x80) ++at;
    }
    return at;
}

// The first `size` UTF-16 units of a text, as cutUtf8() cuts its bytes.
QString cutText(const QString& text, int size) {
    if (size <= 0 || text.size() <= size) return text;
    const bool halfAPair = text[size - 1].isHighSurrogate() && text[size].isLowSurrogate();
    return text.left(halfAPair ? size - 1 : size);
}

// A number as a dataset reads it as text; `out` has kGeneralSize bytes.
int numberText(double d, char* out) {
    if (plainInteger(d))
        return std::snprintf(out, NumberText::kGeneralSize, "%lld", static_cast<long long>(d));
    return NumberText::general(d, out);
}

void copyText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    const int size = sqlite3_value_int(argv[1]);
    const bool fromNumber = sqlite3_value_int(argv[2]) != 0;
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        return;
    }
    if (fromNumber) {
        char text[NumberText::kGeneralSize];
        const int bytes = numberText(sqlite3_value_double(v), text);
        // ASCII: a unit a byte.
        sqlite3_result_text(ctx, text, size > 0 ? std::min(bytes, size) : bytes, SQLITE_TRANSIENT);
        return;
    }
    const auto* text = sqlite3_value_text(v);
    const auto bytes = std::size_t(sqlite3_value_bytes(v));
    // A text never has more UTF-16 units than UTF-8 bytes: one that fits in
    // bytes goes on as it is, without a copy.
    if (size <= 0 || bytes <= std::size_t(size)) {
        if (type == SQLITE_TEXT)
            sqlite3_result_value(ctx, v);
        else
            sqlite3_result_text(ctx, reinterpret_cast<const char*>(text), int(bytes),
                                SQLITE_TRANSIENT);
        return;
    }
    sqlite3_result_text(ctx, reinterpret_cast<const char*>(text), int(cutUtf8(text, bytes, size)),
                        SQLITE_TRANSIENT);
}

void copyNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    const bool fromNumber = sqlite3_value_int(argv[1]) != 0;
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString refused;
    if (fromNumber) {
        const double d = sqlite3_value_double(v);
        if (plainInteger(d)) {
            sqlite3_result_double(ctx, d);
            return;
        }
        if (const auto n = NumberText::throughGeneral(d)) {
            sqlite3_result_double(ctx, *n);
            return;
        }
        refused = NumberText::general(d);
    } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const auto bytes = std::size_t(sqlite3_value_bytes(v));
        if (bytes == 0) {
            sqlite3_result_null(ctx);
            return;
        }
        if (const auto n = NumberText::read(std::string_view(text, bytes))) {
            sqlite3_result_double(ctx, double(*n));
            return;
        }
        refused = QString::fromUtf8(text, qsizetype(bytes));
    }
    const auto* column = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    const QByteArray message = notANumber(refused, QString::fromUtf8(column)).toUtf8();
    sqlite3_result_error(ctx, message.constData(), int(message.size()));
}

}  // namespace

void registerTextCopy(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "copy_text", 3, flags, nullptr, copyText, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "copy_number", 3, flags, nullptr, copyNumber, nullptr, nullptr,
                               nullptr);
}

namespace {

int pragmaValue(Engine& engine, const char* name) {
    const auto query = engine.prepare(QStringLiteral("PRAGMA ") + QLatin1String(name));
    return query->step() ? int(query->number(0)) : 0;
}

void setPragma(Engine& engine, const char* name, int value) {
    engine.exec(QStringLiteral("PRAGMA %1 = %2").arg(QLatin1String(name)).arg(value));
}

}  // namespace

RefillScope::RefillScope(Connection& connection, const QString& table) {
    Engine& engine = connection.engine();
    if (engine.dialect() != Dialect::File) return;
    {
        // The engine zeroes what a delete frees (and copies each page into
        // the journal to do so): here the refill takes the pages again at
        // once, and the file is encrypted anyway.
        const int secureDelete = pragmaValue(engine, "secure_delete");
        setPragma(engine, "secure_delete", 0);
        struct Restore {
            Engine& engine;
            int value;
            ~Restore() {
                try {
                    setPragma(engine, "secure_delete", value);
                } catch (const Error&) {
                }
            }
        } restore{engine, secureDelete};
        Connection::Transaction transaction(connection);
        engine.exec(Statement::deleteAllSql(table));
        transaction.commit();
    }
    m_cacheSpill = pragmaValue(engine, "cache_spill");
    setPragma(engine, "cache_spill", 0);
    m_file = &engine;
}

RefillScope::~RefillScope() {
    if (!m_file) return;
    try {
        setPragma(*m_file, "cache_spill", m_cacheSpill);
    } catch (const Error&) {
        // A connection that lost its file keeps nothing to spill.
    }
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
            if (out.type != ColumnType::Text && number) {
                if (!value) {
                    writer->setNull(i);
                } else if (plainInteger(*value)) {
                    writer->setNumber(i, *value);
                } else if (const auto n = NumberText::throughGeneral(*value)) {
                    writer->setNumber(i, *n);
                } else {
                    throw Error(notANumber(NumberText::general(*value), out.name));
                }
                continue;
            }
            QString text;
            if (!number) {
                text = rows.textAt(r, c);
            } else if (value) {
                char buf[NumberText::kGeneralSize];
                text = QString::fromLatin1(buf, numberText(*value, buf));
            }
            if (out.type == ColumnType::Text) {
                writer->setText(i, cutText(text, out.size));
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
