#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "RowStore.h"
#include "Schema.h"
#include "Statement.h"

namespace store {

class Connection;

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
    // True while the reset of a rewind() is told: the rows are those of before.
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
    // Sets a column of the row in edit from text. A text column keeps the first
    // N characters; a float column reads the text as a number, an empty text
    // giving null. A text that is not a number discards the row in edit and
    // throws "'<text>' is not a valid floating point value for field '<column>'";
    // so does a number beyond the range of a double.
    void setText(const QString& column, const QString& text);
    void post();
    void cancel();
    void deleteCurrent();
    // Deletes the rows at these positions (any order) from the file in one
    // transaction, each by its key, and from the snapshot in one pass; all
    // of them or, on an error, none. The current row stays where it was, or
    // on the row after it when it was deleted. `progress` hears (done,
    // total) now and then while the file is written.
    void deleteRows(std::vector<int> indexes,
                    const std::function<void(int done, int total)>& progress = {});

    // Reading the current row (the row in edit shows its new values).
    QString text(const QString& column) const;
    // The column's value for building lists: throws "Could not convert
    // variant of type (Null) into type (OleStr)" on a null.
    QString value(const QString& column) const;

    // Direct reads for models and sums (0-based row, column index).
    QString textAt(int row, int column) const;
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
    void requireOpen() const;
    void setCurrent(int index);
    // Takes a row out of view; its physical row, for a rollback to put back.
    std::uint32_t removeAt(int index);
    // Registers an undo of a snapshot change with the connection's transaction.
    void onRollback(std::function<void()> undo);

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
    std::uint64_t m_generation = 0;                   // counts opens and closes
    std::vector<std::optional<CellValue>> m_pending;  // columns set in edit/insert
};

}  // namespace store
