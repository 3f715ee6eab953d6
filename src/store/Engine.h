#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "Canceller.h"
#include "Connection.h"
#include "RowStore.h"
#include "Schema.h"
#include "Statement.h"

namespace store {

// One prepared statement of an engine. Parameters are numbered from 1 as the
// "?" marks stand; a run starts at the first step() and ends at reset().
class Query {
public:
    virtual ~Query() = default;
    virtual void bindText(int index, const QString& value) = 0;
    virtual void bindNumber(int index, double value) = 0;
    virtual void bindKey(int index, qint64 value) = 0;
    virtual void bindNull(int index) = 0;
    // Runs the statement at the first call; true while a result row is there.
    virtual bool step() = 0;
    // Ready to run again, the bindings cleared.
    virtual void reset() = 0;

    virtual int columnCount() = 0;
    virtual QString columnName(int column) = 0;
    virtual bool isNull(int column) = 0;
    virtual double number(int column) = 0;
    virtual qint64 key(int column) = 0;
    virtual QString text(int column) = 0;

    // Rows written by the last run, and the key of the row it inserted.
    virtual qint64 changes() = 0;
    virtual qint64 insertedKey() = 0;
};

// Many rows into one table: a prepared insert on the file, COPY on a server.
// A row's values are set by position in the column list, then insert();
// finish() ends the rows, and only then are all of them stored.
class BulkWriter {
public:
    virtual ~BulkWriter() = default;
    virtual void setText(int index, const QString& value) = 0;
    virtual void setNumber(int index, double value) = 0;
    virtual void setKey(int index, qint64 value) = 0;
    virtual void setNull(int index) = 0;
    virtual void insert() = 0;
    virtual void finish() = 0;
};

// Where a connection's rows live: the encrypted file or a database server.
// Everything above the store sees only Connection.
class Engine {
public:
    virtual ~Engine() = default;
    virtual Dialect dialect() const = 0;

    // Throws Error: a first line for the user, then the engine's words.
    virtual void open(const QString& connectionString) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Open, but its server went away: the next action connects again.
    virtual bool lost() const { return false; }

    virtual std::unique_ptr<Query> prepare(const QString& sql) = 0;
    // Runs statements without results; the rows the last one changed.
    virtual int exec(const QString& sql) = 0;
    virtual QString beginSql() const = 0;
    // Takes over a transaction's begin, sending it with the next statement
    // instead of in a round trip of its own; false where the engine does not.
    virtual bool beginWithNext() { return false; }
    // The same for the commit, sent with the next statement; then true
    // (once) when it went out with it and was answered.
    virtual void commitWithNext() {}
    virtual bool committedWithLast() { return false; }

    // The connection's cancel object: the engine attaches to it how to stop
    // its statement while it is open, and refuses to start one while a stop
    // is requested.
    void useCanceller(std::shared_ptr<Canceller> canceller) { m_canceller = std::move(canceller); }
    // Open for reading only: every write would fail.
    virtual bool isReadOnly() const { return false; }

    virtual Connection::Mark mark() = 0;
    // True when `connectionString` names what this engine is open on now.
    virtual bool opensSame(const QString& connectionString) const = 0;

    // Every row of `whole`, the statement prepared and bound, into a row store.
    virtual RowStore readRows(Connection& connection, const Statement& statement, Query& whole,
                              const std::vector<ColumnDef>& columns, RowStore spare) = 0;

    // `columns` are the table's own, known to the schema.
    virtual std::unique_ptr<BulkWriter> bulkWriter(const TableDef& table,
                                                   const QList<ColumnDef>& columns) = 0;

    // Inside a transaction begun by any means (not only Connection::Transaction).
    virtual bool busy() const { return false; }
    // Counts the connection's own writes, for mark().
    virtual void noteWrite() {}
    // Other connections' commits announced so far, without asking the
    // server (what has arrived is read); -1 where none are announced.
    virtual std::int64_t heard() { return -1; }
    // Waiting for the server's answer while the windows are served: nothing
    // else may use the engine meanwhile.
    virtual bool awaitingAnswer() const { return false; }

protected:
    // Throws the failure of a stopped statement when a stop is requested.
    void refuseWhenCancelled() const;
    std::shared_ptr<Canceller> m_canceller;
};

// The text with each half of a surrogate pair that has no other half
// replaced by U+FFFD, as every engine is handed texts.
QString wellFormedText(const QString& text);

// The engine a connection string asks for.
std::unique_ptr<Engine> makeFileEngine();
std::unique_ptr<Engine> makeServerEngine();

}  // namespace store
