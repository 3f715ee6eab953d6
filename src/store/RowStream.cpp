#include "RowStream.h"

#include <sqlcipher/sqlite3.h>

#include "Connection.h"
#include "Failure.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {

void forEachRow(Connection& connection, const Statement& statement,
                const std::function<void(const StreamRow&)>& visit) {
    if (!statement.keyed() || !statement.parameters().isEmpty())
        throw Error(QStringLiteral("Only a keyed statement without parameters is streamed"));
    const Connection::Cached p(connection, statement.sql());
    sqlite3_stmt* st = p.stmt();
    const TableDef* table = tableDef(statement.tableName());
    const int columns = sqlite3_column_count(st) - 1;
    std::vector<ColumnType> types;
    for (int i = 1; i <= columns; ++i) {
        const QString name =
            QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_name16(st, i)));
        const ColumnDef* def = table ? table->column(name) : nullptr;
        types.push_back(def ? def->type : ColumnType::Text);
    }
    StreamRow row;
    row.m_cells.resize(std::size_t(columns));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        row.m_key = sqlite3_column_int64(st, 0);
        for (int i = 0; i < columns; ++i) {
            CellView& c = row.m_cells[std::size_t(i)];
            const int at = i + 1;
            c.isNull = sqlite3_column_type(st, at) == SQLITE_NULL;
            switch (types[std::size_t(i)]) {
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

}  // namespace store
