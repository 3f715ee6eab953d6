#include "RowStream.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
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

// Where the lower part of a read in two ends: the part below takes keys up
// to `last`, claiming more as it goes, until the part above fixes it.
class Edge {
public:
    explicit Edge(qint64 last, bool fixed) : m_last(last), m_fixed(fixed) {}
    // The lower part has reached `key`, beyond what it had claimed: the
    // key up to which it may now read, or nothing when `key` is beyond a
    // fixed edge. Claims run some keys ahead, so the lock is seldom taken.
    std::optional<qint64> claim(qint64 key) {
        const std::lock_guard lock(m_mutex);
        if (m_fixed) return key <= m_last ? std::optional(m_last) : std::nullopt;
        m_last = key > std::numeric_limits<qint64>::max() - kClaimAhead ? key : key + kClaimAhead;
        return m_last;
    }
    // Fixes the edge half way from the lower part's claim to `highest`;
    // returns it.
    qint64 fixHalfWayTo(qint64 highest) {
        const std::lock_guard lock(m_mutex);
        if (!m_fixed) m_last = std::max(m_last, m_last / 2 + highest / 2);
        m_fixed = true;
        return m_last;
    }

private:
    static constexpr qint64 kClaimAhead = 4096;
    std::mutex m_mutex;
    qint64 m_last;
    bool m_fixed;
};

// The file engine: the engine's own bytes and doubles, no copy. With an
// edge, the rows past it are left to the other part.
void streamFile(sqlite3* db, sqlite3_stmt* st, const std::vector<ColumnType>& types,
                const std::function<void(const StreamRow&)>& visit, Edge* edge = nullptr) {
    StreamRow row;
    row.m_cells.resize(types.size());
    int rc;
    qint64 claimed = std::numeric_limits<qint64>::min();
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        row.m_key = sqlite3_column_int64(st, 0);
        if (edge && row.m_key > claimed) {
            const std::optional<qint64> upTo = edge->claim(row.m_key);
            if (!upTo) {
                rc = SQLITE_DONE;
                break;
            }
            claimed = *upTo;
        }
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

namespace {

std::function<void()>& betweenPartsHook() {
    static std::function<void()> hook;
    return hook;
}

using Visit = std::function<void(const StreamRow&)>;

// A whole read of `first` ahead of the upper part, on its thread.
struct FirstRead {
    const Statement& statement;
    const Visit& visit;
};

bool readInTwo(Connection& connection, const Statement& statement, const Visit& lower,
               const Visit& upper, const std::optional<FirstRead>& first) {
    checkStreamable(statement);
    if (first) checkStreamable(first->statement);
    sqlite3* db = connection.handle();
    const QString lowerSql = statement.partSql(false);
    if (!db || lowerSql.isEmpty() || connection.inTransaction() ||
        std::thread::hardware_concurrency() < 2)
        return false;
    const Connection::Mark before = connection.mark();
    qint64 low = 0, high = 0;
    {
        OwnedStatement range;
        range.prepare(db, Statement::rowidRangeSql(statement.tableName()));
        if (sqlite3_step(range.stmt) != SQLITE_ROW ||
            sqlite3_column_type(range.stmt, 0) == SQLITE_NULL)
            return false;
        low = sqlite3_column_int64(range.stmt, 0);
        high = sqlite3_column_int64(range.stmt, 1);
        if (high / 2 - low / 2 < kSplitFrom / 2) return false;
    }
    sqlite3* second = connection.secondReader();
    if (!second) return false;
    OwnedStatement parts[2], firstPart;
    parts[0].prepare(db, lowerSql);
    parts[1].prepare(second, statement.partSql(true));
    const auto typesOf = [&](const Statement& s) {
        const Connection::Cached whole(connection, s.sql(Dialect::File));
        return columnTypes(s, whole.query());
    };
    const std::vector<ColumnType> types = typesOf(statement);
    std::vector<ColumnType> firstTypes;
    // Without a first read the table is split at its middle key. With one,
    // the lower part reads on until the upper one, its first read done,
    // fixes the edge half way between where the lower part has got to and
    // the end: both then end at about the same time.
    Edge edge(first ? low : low / 2 + high / 2, !first);
    if (first) {
        firstPart.prepare(second, first->statement.sql(Dialect::File));
        firstTypes = typesOf(first->statement);
        sqlite3_bind_int64(parts[0].stmt, 1, std::numeric_limits<qint64>::max());
    } else {
        sqlite3_bind_int64(parts[0].stmt, 1, edge.fixHalfWayTo(high));
    }

    // The first part to fail stops the other: its failure is the one told.
    std::exception_ptr failures[2];
    std::atomic<int> firstFailure{-1};
    sqlite3* handles[2] = {db, second};
    const auto fail = [&](int i) {
        failures[i] = std::current_exception();
        int none = -1;
        if (firstFailure.compare_exchange_strong(none, i)) sqlite3_interrupt(handles[1 - i]);
    };
    // For a test, one after the other: the first read, the lower part (the
    // edge then stands at the middle key), the hook, the upper part.
    const std::function<void()> hook = betweenPartsHook();
    std::atomic<bool> firstDone{false}, lowerDone{false};
    const auto readLower = [&] {
        try {
            if (hook) firstDone.wait(false);
            if (firstFailure.load() < 0) streamFile(db, parts[0].stmt, types, lower, &edge);
        } catch (...) {
            fail(0);
        }
        // No lock on the file is kept past a part's end.
        sqlite3_reset(parts[0].stmt);
    };
    const auto readUpper = [&] {
        try {
            if (first) {
                streamFile(second, firstPart.stmt, firstTypes, first->visit);
                sqlite3_reset(firstPart.stmt);
            }
            sqlite3_bind_int64(parts[1].stmt, 1, edge.fixHalfWayTo(high));
        } catch (...) {
            fail(1);
        }
        firstDone = true;
        firstDone.notify_one();
        try {
            if (hook) lowerDone.wait(false);
            if (firstFailure.load() < 0) streamFile(second, parts[1].stmt, types, upper);
        } catch (...) {
            fail(1);
        }
        sqlite3_reset(parts[1].stmt);
    };
    const auto lowerIsDone = [&] {
        lowerDone = true;
        lowerDone.notify_one();
    };
    std::thread other;
    try {
        other = std::thread(readUpper);
    } catch (const std::system_error&) {
        return false;
    }
    readLower();
    if (hook) {
        // A failing hook is the test's own failure: the other part is let go first.
        try {
            hook();
        } catch (...) {
            lowerIsDone();
            other.join();
            throw;
        }
    }
    lowerIsDone();
    other.join();
    if (const int failed = firstFailure.load(); failed >= 0)
        std::rethrow_exception(failures[failed]);
    return connection.mark() == before;
}

}  // namespace

bool forEachRowInTwo(Connection& connection, const Statement& statement, const Visit& lower,
                     const Visit& upper) {
    return readInTwo(connection, statement, lower, upper, std::nullopt);
}

bool forEachRowInTwo(Connection& connection, const Statement& statement, const Visit& lower,
                     const Visit& upper, const Statement& first, const Visit& visitFirst) {
    return readInTwo(connection, statement, lower, upper, FirstRead{first, visitFirst});
}

void setBetweenPartsHook(std::function<void()> hook) {
    betweenPartsHook() = std::move(hook);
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
