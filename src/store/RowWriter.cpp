#include "RowWriter.h"

#include "Connection.h"
#include "Engine.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {

RowWriter::RowWriter(Connection& connection, const QString& table, const QStringList& columns)
    : m_conn(connection) {
    const TableDef& def = knownTable(table);
    QStringList names, marks;
    for (const QString& column : columns) {
        const ColumnDef* col = def.column(column);
        if (!col) throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
        names << Statement::quoted(col->name);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(Statement::quoted(def.name), names.join(u','), marks.join(u','));
    m_query = m_conn.engine().prepare(sql);
}

RowWriter::~RowWriter() = default;

void RowWriter::setText(int index, const QString& text) {
    m_query->bindText(index + 1, text);
}

void RowWriter::setNumber(int index, double value) {
    m_query->bindNumber(index + 1, value);
}

void RowWriter::setNull(int index) {
    m_query->bindNull(index + 1);
}

void RowWriter::insert() {
    try {
        m_query->step();
    } catch (...) {
        m_query->reset();
        throw;
    }
    m_query->reset();
    m_conn.noteWrite();
}

void RowWriter::deleteAll(Connection& connection, const QString& table) {
    const TableDef& def = knownTable(table);
    connection.exec(QStringLiteral("delete from ") + Statement::quoted(def.name));
    connection.noteWrite();
}

}  // namespace store
