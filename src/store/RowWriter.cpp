/*
 * Checks a table and its columns against the known schema, then hands the row values, by position,
 * to the engine's bulk writer. Each row is set, then taken by insert(), and finish() stores them
 * all and notes the write on the connection.
 */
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
    QList<ColumnDef> known;
    for (const QString& column : columns) {
        const ColumnDef* col = def.column(column);
        // An unknown column throws before the engine is asked for a writer.
        if (!col) throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
        known << *col;
    }
    m_writer = m_conn.engine().bulkWriter(def, known);
}

RowWriter::~RowWriter() = default;

void RowWriter::setText(int index, const QString& text) {
    m_writer->setText(index, text);
}

void RowWriter::setNumber(int index, double value) {
    m_writer->setNumber(index, value);
}

void RowWriter::setKey(int index, qint64 value) {
    m_writer->setKey(index, value);
}

void RowWriter::setNull(int index) {
    m_writer->setNull(index);
}

void RowWriter::insert() {
    m_writer->insert();
}

void RowWriter::finish() {
    m_writer->finish();
    // Noted only after finish() returns, so a failed store notes no write.
    m_conn.noteWrite();
}

void RowWriter::deleteAll(Connection& connection, const QString& table) {
    const TableDef& def = knownTable(table);
    // The name comes from the schema's definition and is quoted.
    connection.exec(QStringLiteral("delete from ") + Statement::quoted(def.name));
    connection.noteWrite();
}

}  // namespace store
