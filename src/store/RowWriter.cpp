#include "RowWriter.h"

#include <sqlcipher/sqlite3.h>

#include "Connection.h"
#include "Failure.h"
#include "Schema.h"
#include "StoreError.h"

namespace store {
namespace {

QString engineMessage(Connection& c) {
    return engineFailure(c.handle());
}

}  // namespace

RowWriter::RowWriter(Connection& connection, const QString& table, const QStringList& columns)
    : m_conn(connection) {
    const TableDef& def = knownTable(table);
    QStringList names, marks;
    for (const QString& column : columns) {
        const ColumnDef* col = def.column(column);
        if (!col) throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
        names << col->name;
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(def.name, names.join(u','), marks.join(u','));
    m_conn.open();
    if (sqlite3_prepare16_v2(m_conn.handle(), sql.utf16(), -1, &m_stmt, nullptr) != SQLITE_OK) {
        const QString msg = engineMessage(m_conn);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw Error(msg);
    }
}

RowWriter::~RowWriter() {
    sqlite3_finalize(m_stmt);
}

void RowWriter::setText(int index, const QString& text) {
    sqlite3_bind_text16(m_stmt, index + 1, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

void RowWriter::setNumber(int index, double value) {
    sqlite3_bind_double(m_stmt, index + 1, value);
}

void RowWriter::setNull(int index) {
    sqlite3_bind_null(m_stmt, index + 1);
}

void RowWriter::insert() {
    const int rc = sqlite3_step(m_stmt);
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    if (rc != SQLITE_DONE) throw Error(engineMessage(m_conn));
}

void RowWriter::deleteAll(Connection& connection, const QString& table) {
    const TableDef& def = knownTable(table);
    connection.exec(QStringLiteral("delete from ") + def.name);
}

}  // namespace store
