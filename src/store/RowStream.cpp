#include "RowStream.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "Connection.h"
#include "Engine.h"
#include "Failure.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {

namespace {

// The file engine: the engine's own bytes and doubles, no copy.
void streamFile(sqlite3* db, sqlite3_stmt* st, const std::vector<ColumnType>& types,
                const std::function<void(const StreamRow&)>& visit) {
    StreamRow row;
    row.m_cells.resize(types.size());
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        row.m_key = sqlite3_column_int64(st, 0);
        for (std::size_t i = 0; i < types.size(); ++i) {
            CellView& c = row.m_cells[i];
            const int at = int(i) + 1;
            c.isNull = sqlite3_column_type(st, at) == SQLITE_NULL;
            switch (types[i]) {
                case ColumnType::Float:
                    c.number = c.isNull ? 0 : sqlite3_column_double(st, at);
                    break;
                case ColumnType::AutoNumber:
                    c.number = c.isNull ? 0 : double(sqlite3_column_int64(st, at));
                    break;
                case ColumnType::Text: {
                    if (c.isNull) {
                        c.bytes = nullptr;
                        c.size = 0;
                        break;
                    }
                    c.bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, at));
                    // The engine hands no text only when out of memory.
                    if (!c.bytes) throw Error(engineFailure(db));
                    c.size = sqlite3_column_bytes(st, at);
                    break;
                }
            }
        }
        visit(row);
    }
    if (rc != SQLITE_DONE) throw Error(engineFailure(db));
}

// Any other engine, through its queries: each text made UTF-8 once.
void streamQuery(Query& query, const std::vector<ColumnType>& types,
                 const std::function<void(const StreamRow&)>& visit) {
    StreamRow row;
    row.m_cells.resize(types.size());
    std::vector<QByteArray> texts(types.size());
    while (query.step()) {
        row.m_key = query.key(0);
        for (std::size_t i = 0; i < types.size(); ++i) {
            CellView& c = row.m_cells[i];
            const int at = int(i) + 1;
            c.isNull = query.isNull(at);
            c.bytes = nullptr;
            c.size = 0;
            c.number = 0;
            if (c.isNull) continue;
            if (types[i] == ColumnType::Text) {
                texts[i] = query.text(at).toUtf8();
                c.bytes = texts[i].constData();
                c.size = int(texts[i].size());
            } else {
                c.number = query.number(at);
            }
        }
        visit(row);
    }
}

std::vector<ColumnType> columnTypes(const Statement& statement, Query& query) {
    const TableDef* table = tableDef(statement.tableName());
    std::vector<ColumnType> types;
    for (int i = 1; i < query.columnCount(); ++i) {
        const ColumnDef* def = table ? table->column(query.columnName(i)) : nullptr;
        types.push_back(def ? def->type : ColumnType::Text);
    }
    return types;
}

void checkStreamable(const Statement& statement) {
    if (!statement.keyed() || !statement.parameters().isEmpty())
        throw Error(QStringLiteral("Only a keyed statement without parameters is streamed"));
}

struct OwnedStatement {
    sqlite3_stmt* stmt = nullptr;
    OwnedStatement() = default;
    OwnedStatement(const OwnedStatement&) = delete;
    OwnedStatement& operator=(const OwnedStatement&) = delete;
    ~OwnedStatement() { sqlite3_finalize(stmt); }
    void prepare(sqlite3* db, const QString& sql) {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            throw Error(engineFailure(db));
    }
};

// Below this many keys a table is read in one pass: a second thread would
// cost more than it saves.
constexpr qint64 kSplitFrom = 50000;

}  // namespace

bool forEachRowInTwo(Connection& connection, const Statement& statement,
                     const std::function<void(const StreamRow&)>& lower,
                     const std::function<void(const StreamRow&)>& upper) {
    checkStreamable(statement);
    sqlite3* db = connection.handle();
    const QString lowerSql = statement.partSql(false);
    if (!db || lowerSql.isEmpty() || connection.inTransaction() ||
        std::thread::hardware_concurrency() < 2)
        return false;
    const Connection::Mark before = connection.mark();
    qint64 middle = 0;
    {
        OwnedStatement range;
        range.prepare(db, Statement::rowidRangeSql(statement.tableName()));
        if (sqlite3_step(range.stmt) != SQLITE_ROW ||
            sqlite3_column_type(range.stmt, 0) == SQLITE_NULL)
            return false;
        const qint64 low = sqlite3_column_int64(range.stmt, 0);
        const qint64 high = sqlite3_column_int64(range.stmt, 1);
        if (high / 2 - low / 2 < kSplitFrom / 2) return false;
        middle = low / 2 + high / 2;
    }
    sqlite3* second = connection.secondReader();
    if (!second) return false;
    OwnedStatement parts[2];
    parts[0].prepare(db, lowerSql);
    parts[1].prepare(second, statement.partSql(true));
    for (OwnedStatement& p : parts) sqlite3_bind_int64(p.stmt, 1, middle);
    const std::vector<ColumnType> types = [&] {
        const Connection::Cached whole(connection, statement.sql(Dialect::File));
        return columnTypes(statement, whole.query());
    }();

    // The first part to fail stops the other: its failure is the one told.
    std::exception_ptr failures[2];
    std::atomic<int> firstFailure{-1};
    sqlite3* handles[2] = {db, second};
    const auto readPart = [&](int i) {
        try {
            streamFile(handles[i], parts[i].stmt, types, i == 0 ? lower : upper);
        } catch (...) {
            failures[i] = std::current_exception();
            int none = -1;
            if (firstFailure.compare_exchange_strong(none, i)) sqlite3_interrupt(handles[1 - i]);
        }
    };
    std::thread other;
    try {
        other = std::thread(readPart, 1);
    } catch (const std::system_error&) {
        return false;
    }
    readPart(0);
    other.join();
    if (const int failed = firstFailure.load(); failed >= 0)
        std::rethrow_exception(failures[failed]);
    return connection.mark() == before;
}

void forEachRow(Connection& connection, const Statement& statement,
                const std::function<void(const StreamRow&)>& visit) {
    checkStreamable(statement);
    const Dialect dialect = connection.engine().dialect();
    const Connection::Cached p(connection, statement.sql(dialect));
    Query& query = p.query();
    const std::vector<ColumnType> types = columnTypes(statement, query);
    if (sqlite3_stmt* st = p.stmt())
        streamFile(connection.handle(), st, types, visit);
    else
        streamQuery(query, types, visit);
}

}  // namespace store
