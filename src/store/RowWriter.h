#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace store {

class Connection;
class BulkWriter;

// Writes many rows into one table, for copies that run inside one
// transaction (the export staging tables, backups, imports): through a single
// prepared statement on the file, through COPY on a server. The SQL is made
// here from the table's known columns; values are bound.
class RowWriter {
public:
    // "insert into <table> (<columns>) values (?, ...)"
    RowWriter(Connection& connection, const QString& table, const QStringList& columns);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Values of the next row, by position in the column list.
    void setText(int index, const QString& text);
    void setNumber(int index, double value);
    void setNull(int index);
    void setKey(int index, qint64 value);
    // Takes the row and clears the values for the next one.
    void insert();
    // Stores the rows taken: call it before the transaction commits. Rows
    // not finished are thrown away.
    void finish();

    // "delete from <table>"
    static void deleteAll(Connection& connection, const QString& table);

private:
    Connection& m_conn;
    std::unique_ptr<BulkWriter> m_writer;
};

}  // namespace store
