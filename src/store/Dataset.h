#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ChangeMark.h"
#include "RowStore.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {

class Query;

class Connection;

// A modify of a row that another till changed or deleted since this snapshot
// read it: nothing was written; the snapshot shows the row as stored now, or
// no longer holds it.
class StaleRecord : public Error {
public:
    StaleRecord(const QString& message, bool deleted) : Error(message), m_deleted(deleted) {}
    bool deleted() const { return m_deleted; }

private:
    bool m_deleted;
};

// A snapshot of one statement's rows, with the record operations the windows
// use: move, edit, append, set columns from text, post, delete. Rows are
// read once at open (into a RowStore); a post or delete writes its one row to
// the file at once.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Bookmark = qint64;  // the row key (ID), or the position for keyless results

    Dataset(Connection& connection, Statement statement = {}, QObject* parent = nullptr);
    ~Dataset() override;

    Connection& connection() const { return m_conn; }
    const Statement& statement() const { return m_statement; }
    void setStatement(const Statement& statement);  // only while closed
    void clearStatement();

    void open();
    void close();
    // Closes for an open() that follows at once: the rows' memory is kept for
    // the next read to fill, and given back if that read fails.
    void closeForReload();
    // Prepares the statement on the open connection without reading a row:
    // throws what open() would for a missing table or column.
    void check();
    // What closing and opening again shows, for rows known not to have
    // changed in the file since they were read: a row in edit discarded, the
    // first row current, the views reset; the rows are not read again.
    void rewind();
    bool isOpen() const { return m_state != State::Inactive; }
    // True while the reset of a rewind() is told (both its signals): the rows
    // are those of before.
    bool resetKeepsRows() const { return m_rewinding; }
    State state() const { return m_state; }
    // Close, set the new statement and open again on the open connection;
    // a closed dataset first reruns the statement it holds.
    void replaceStatement(const Statement& statement);

    // Columns of the result.
    int columnCount() const { return int(m_columns.size()); }
    int columnIndex(const QString& name) const;  // -1 when absent
    const ColumnDef& column(int index) const { return m_columns[index]; }

    int rowCount() const;                           // throws when closed
    int currentRow() const;                         // 1-based; -1 when none or appending
    int currentIndex() const { return m_current; }  // 0-based, -1 when none
    bool atEnd() const { return m_eof; }
    void first();
    void next();
    void last();
    void moveTo(int index);  // 0-based

    Bookmark bookmark() const;  // of the current row
    Bookmark bookmarkAt(int index) const;
    int indexOf(Bookmark bookmark) const;  // -1 when the row is gone
    bool gotoBookmark(Bookmark bookmark);
    // Reads the row with this key again from the file into the snapshot, so
    // that a write can start from what another connection stored. False when
    // the row is gone from the file (or not in the snapshot).
    bool refetch(Bookmark bookmark);

    void edit();
    void append();
    // On a server: brings a snapshot of a whole table up to what the server
    // holds by reading only the rows changed since it was read, and merges
    // them in place (the current row and the views kept). False, and
    // nothing changed, when only reading the table again can: the snapshot
    // is no whole table, the server was restored or its record of deleted
    // keys pruned past this snapshot, the connection was lost.
    bool catchUp();
    // True for a snapshot that knows its rows' change numbers (a server's).
    bool tracksChanges() const { return m_changeAt >= 0; }
    // Takes a row another till deleted out of the snapshot and says so.
    [[noreturn]] void forgetGone(Bookmark key);
    // Rows (and deleted keys) that catchUp() read, since the dataset was made.
    qint64 changedRowsRead() const { return m_changedRowsRead; }

    // Sets a column of the row in edit from text. A text column keeps the first
    // N characters; a float column reads the text as a number, an empty text
    // giving null. A text that is not a number discards the row in edit and
    // throws "'<text>' is not a valid floating point value for field '<column>'";
    // so does a number beyond the range of a double, or one so small that it
    // would be stored as 0.
    void setText(const QString& column, const QString& text);
    void post();
    // post() of the row in edit, but only where the stored row still holds
    // the values the snapshot shows in the columns `checked`: the check and
    // the write are one statement, so that nothing another connection
    // stored can come in between. False, with nothing written and the row
    // still in edit, when the stored row differs there or is gone. Where
    // the engine hands back the row it wrote, the snapshot shows all of it.
    bool postIfUnchanged(const QStringList& checked);
    void cancel();
    void deleteCurrent();
    // Deletes the rows at these positions (any order) from the file in one
    // transaction, each by its key, and from the snapshot in one pass; all
    // of them or, on an error, none. The current row stays where it was, or
    // on the row after it when it was deleted. `progress` hears (done,
    // total) now and then while the file is written.
    void deleteRows(std::vector<int> indexes,
                    const std::function<void(int done, int total)>& progress = {});
    // The same for the rows with these keys: rows are told by key, never by
    // where they stand, so nothing that moves rows meanwhile can make it
    // delete another row. A `progress` that throws ends it; its own
    // transaction then rolls back and nothing is deleted. While it runs the
    // snapshot refuses every other change (a nested command throws).
    void deleteKeys(std::vector<Bookmark> keys,
                    const std::function<void(int done, int total)>& progress = {});
    // True while deleteKeys() writes.
    bool writingInBulk() const { return m_bulkWrite; }

    // Reading the current row (the row in edit shows its new values).
    QString text(const QString& column) const;
    // The column's value for building lists: throws "Could not convert
    // variant of type (Null) into type (OleStr)" on a null.
    QString value(const QString& column) const;

    // Direct reads for models and sums (0-based row, column index).
    QString textAt(int row, int column) const;
    // A text column's UTF-8 bytes as read, empty for a null; nothing for the
    // other columns. Valid until the snapshot changes.
    std::optional<std::string_view> utf8At(int row, int column) const;
    std::optional<double> numberAt(int row, int column) const;
    bool isNullAt(int row, int column) const;

    // Memory held by the snapshot's rows.
    std::size_t snapshotBytes() const;

signals:
    void aboutToReset();
    void reset();
    void rowAboutToChange(int index);  // its cells still hold the old values
    void rowChanged(int index);
    void rowAboutToBeRemoved(int index);
    void rowRemoved(int index);
    void rowAboutToBeInserted(int index);
    void rowInserted(int index);
    void currentChanged(int index);

private:
    // post(); with `checked`, postIfUnchanged().
    bool write(const QStringList* checked);
    // A row the engine handed back, the key first, by column of this dataset.
    std::vector<std::optional<CellValue>> storedRow(Query& query) const;
    void requireOpen() const;
    // Throws while a bulk delete of this snapshot runs.
    void requireIdle() const;
    void setCurrent(int index);
    // Takes a row out of view; its physical row, for a rollback to put back.
    std::uint32_t removeAt(int index);
    // Registers an undo of a snapshot change with the connection's transaction.
    void onRollback(std::function<void()> undo);
    // The change number of a visible row, on a server.
    qint64 changeAt(int index) const;
    // Where a key stands, or would stand, in a snapshot in key order.
    int keyPosition(qint64 key) const;
    // The columns as the row store lays them out: the dataset's, then the
    // change number where there is one.
    std::vector<ColumnDef> storedColumns() const;

    Connection& m_conn;
    Statement m_statement;
    const TableDef* m_table = nullptr;
    std::vector<ColumnDef> m_columns;
    RowStore m_rows;
    RowStore m_spare;  // a closed snapshot's memory, for the next open()
    int m_current = -1;
    bool m_eof = true;

    State m_state = State::Inactive;
    bool m_rewinding = false;
    bool m_bulkWrite = false;
    std::uint64_t m_generation = 0;                   // counts opens and closes
    std::vector<std::optional<CellValue>> m_pending;  // columns set in edit/insert

    // On a server: the row store's column of the change number, and how far
    // the snapshot is current.
    int m_changeAt = -1;
    ChangeMark m_changes;
    qint64 m_changedRowsRead = 0;
    // The statements of write(), by what they write.
    QHash<QString, QString> m_writeSql;
};

}  // namespace store
