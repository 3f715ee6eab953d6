#include "RowStream.h"

#include <sqlcipher/sqlite3.h>

#include "Connection.h"
#include "Engine.h"
#include "Failure.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {

namespace {

// The file engine: the engine's own bytes and doubles, no copy.
void streamFile(Connection& connection, sqlite3_stmt* st, const std::vector<ColumnType>& types,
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
                    if (!c.bytes) throw Error(engineFailure(connection.handle()));
                    c.size = sqlite3_column_bytes(st, at);
                    break;
                }
            }
        }
        visit(row);
    }
    if (rc != SQLITE_DONE) throw Error(engineFailure(connection.handle()));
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

}  // namespace

void forEachRow(Connection& connection, const Statement& statement,
                const std::function<void(const StreamRow&)>& visit) {
    if (!statement.keyed() || !statement.parameters().isEmpty())
        throw Error(QStringLiteral("Only a keyed statement without parameters is streamed"));
    const Dialect dialect = connection.engine().dialect();
    const Connection::Cached p(connection, statement.sql(dialect));
    Query& query = p.query();
    const TableDef* table = tableDef(statement.tableName());
    std::vector<ColumnType> types;
    for (int i = 1; i < query.columnCount(); ++i) {
        const ColumnDef* def = table ? table->column(query.columnName(i)) : nullptr;
        types.push_back(def ? def->type : ColumnType::Text);
    }
    if (sqlite3_stmt* st = p.stmt())
        streamFile(connection, st, types, visit);
    else
        streamQuery(query, types, visit);
}

}  // namespace store
