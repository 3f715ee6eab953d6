/*
 * Reads the result of a Statement into an in-memory row snapshot and lets callers move through it,
 * edit, insert and delete rows, writing each change through the Connection. open() builds the
 * column definitions, from the table's definition or as plain text, and fills m_rows. edit() and
 * append() collect pending cell values through setText() until post() writes them with SQL cached
 * per set of columns. On a server, a whole-table snapshot keeps a change-number column after the
 * visible ones: writes and deletes then only hit the row as it was read, a mismatch refetches the
 * row and throws StaleRecord, and catchUp() merges rows deleted or changed since the settled
 * number. Inside a caller's transaction each change registers an undo with the connection, tied to
 * the snapshot's generation, and model signals bracket the changes of rows.
 */
#include "Dataset.h"

#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "Connection.h"
#include "Engine.h"
#include "NumberText.h"
#include "ServerRead.h"
#include "StoreError.h"

namespace store {
namespace {

QString closedError() {
    return QStringLiteral("Cannot perform this operation on a closed dataset");
}

// Thrown by write, deleteCurrent and deleteKeys when the result has no table definition or its
// statement is not keyed.
QString readOnlyError() {
    return QStringLiteral("This result cannot be changed");
}

// The first n UTF-16 units of a text, one less where the cut would split a
// character outside the basic plane.
QString leftChars(const QString& text, int n) {
    if (text.size() <= n) return text;
    // Example: "ab" followed by a surrogate pair is 4 units; with n = 3 the pair would be cut, so
    // n drops to 2 and the result is "ab".
    if (n > 0 && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) --n;
    return text.left(n);
}

void bind(Query& q, const QStringList& parameters) {
    // Parameters are numbered from 1, and each is made well formed before binding.
    for (int i = 0; i < parameters.size(); ++i) q.bindText(i + 1, wellFormedText(parameters[i]));
}

}  // namespace

// The text with each half of a surrogate pair that has no other half
// replaced by U+FFFD. The engine's UTF-16 to UTF-8 conversion would join a
// lone high surrogate with whatever unit follows it into another character.
QString wellFormedText(const QString& text) {
    QString out = text;
    const qsizetype n = out.size();
    // A valid pair skips both units through ++i; a lone high surrogate, such as one followed by
    // 'b' or ending the text, and any lone low surrogate become U+FFFD.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            out[i] = QChar::ReplacementCharacter;
        }
    }
    return out;
}

Dataset::Dataset(Connection& connection, Statement statement, QObject* parent)
    : QObject(parent), m_conn(connection), m_statement(std::move(statement)) {}

Dataset::~Dataset() = default;

// Only a closed dataset takes a new statement; replaceStatement closes first for this reason.
void Dataset::setStatement(const Statement& statement) {
    if (isOpen()) throw Error(QStringLiteral("Cannot change the statement of an open dataset"));
    m_statement = statement;
}

void Dataset::clearStatement() {
    setStatement(Statement());
}

void Dataset::requireOpen() const {
    if (!isOpen()) throw Error(closedError());
}

// m_bulkWrite is set only while deleteKeys runs its deletes, so a progress callback that calls
// back into this dataset is refused here.
void Dataset::requireIdle() const {
    if (m_bulkWrite) throw Error(QStringLiteral("正在删除记录，请等删除完成后再操作。"));
}

// Linear and case-insensitive; the first match wins, and -1 means no such column. The change
// column is dropped from m_columns on open, so it is never found here.
int Dataset::columnIndex(const QString& name) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void Dataset::open() {
    requireIdle();
    if (isOpen()) return;
    // Whatever happens below, the closed snapshot's memory is not kept past it.
    RowStore spare = std::exchange(m_spare, RowStore());
    // The statement is checked after the spare is taken, so even this refusal frees the old
    // snapshot's memory.
    if (m_statement.isEmpty()) throw Error(QStringLiteral("No SQL statement"));
    std::vector<ColumnDef> columns;
    RowStore rows;
    int changeAt = -1;
    std::optional<ServerRead> read;
    {
        // Columns and rows are built in locals; apart from m_table, no member changes until the
        // read has succeeded, so a failing read leaves the dataset closed.
        Engine& engine = m_conn.engine();
        const Dialect dialect = engine.dialect();
        m_table = tableDef(m_statement.tableName());
        // A whole table on a server is read with the change number it is
        // current to, for the next catch-up.
        if (dialect == Dialect::Server && m_table && !engine.busy() &&
            m_statement == Statement::table(m_table->name))
            read.emplace(engine);
        const Connection::Cached p(m_conn, m_statement.sql(dialect));
        bind(p.query(), m_statement.parameters(dialect));
        // A keyed statement's first result column is the row key, which becomes the bookmark
        // rather than a column.
        const int first = m_statement.keyed() ? 1 : 0;
        const int resultColumns = p.query().columnCount();
        for (int i = first; i < resultColumns; ++i) {
            const QString name = p.query().columnName(i);
            // The change column counts only as the last result column on a server. It is read as
            // Float at index columns.size(); after the pop below, that index equals the number of
            // visible columns (5 visible columns give m_changeAt 5), while the rows still store
            // it.
            if (dialect == Dialect::Server && i == resultColumns - 1 &&
                name == Statement::changeColumn()) {
                changeAt = int(columns.size());
                columns.push_back({name, ColumnType::Float, 0});
                continue;
            }
            // A column the table definition does not know is Text with size 0, so setText never
            // cuts it.
            const ColumnDef* def = m_table ? m_table->column(name) : nullptr;
            columns.push_back(def ? *def : ColumnDef{name, ColumnType::Text, 0});
        }
        // The table's top change number is read inside the same server read as the rows; both
        // settle m_changes below.
        if (read) read->top = topChange(m_conn, m_table->name);
        rows = engine.readRows(m_conn, m_statement, p.query(), columns, std::move(spare));
        if (read) read->commit();
    }

    // Signals come only after the read succeeded, so listeners never see a half-built reset.
    emit aboutToReset();
    if (changeAt >= 0) columns.pop_back();
    m_changeAt = changeAt;
    m_changes = ChangeMark();
    // Only a whole-table server read settles the mark; otherwise it stays unknown, and catchUp
    // returns false.
    if (read) m_changes.settle(read->top, read->snapshot);
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    m_pending.assign(m_columns.size(), std::nullopt);
    m_state = State::Browse;
    // A new generation makes every undo registered for the earlier snapshot do nothing (see
    // onRollback).
    ++m_generation;
    m_current = m_rows.count() == 0 ? -1 : 0;
    // End of data is set only for an empty result; otherwise the first row is current.
    m_eof = m_rows.count() == 0;
    emit reset();
    emit currentChanged(m_current);
}

void Dataset::check() {
    if (m_statement.isEmpty()) throw Error(QStringLiteral("No SQL statement"));
    Engine& engine = m_conn.engine();
    // Only prepares the SQL, so a bad statement throws without reading rows or touching the
    // snapshot.
    engine.prepare(m_statement.sql(engine.dialect()));
}

void Dataset::rewind() {
    requireIdle();
    if (!isOpen()) {
        open();
        return;
    }
    cancel();
    // m_rewinding is true only while the reset signals of a rewind are emitted.
    m_rewinding = true;
    emit aboutToReset();
    // Rows are kept; only the position returns to the first row.
    ++m_generation;  // as a reload: nothing of before is undone any more
    m_current = m_rows.count() == 0 ? -1 : 0;
    m_eof = m_rows.count() == 0;
    emit reset();
    m_rewinding = false;
    emit currentChanged(m_current);
}

void Dataset::close() {
    // Unlike closeForReload, close also frees the old rows that a reopen would have reused.
    closeForReload();
    m_spare = RowStore();
}

void Dataset::closeForReload() {
    requireIdle();
    if (!isOpen()) return;
    emit aboutToReset();
    m_state = State::Inactive;
    ++m_generation;
    // The old rows move to m_spare so the next open can reuse their memory.
    m_spare = std::exchange(m_rows, RowStore());
    m_pending.clear();
    m_current = -1;
    m_eof = true;
    emit reset();
    emit currentChanged(-1);
}

void Dataset::replaceStatement(const Statement& statement) {
    requireIdle();
    // Reading a statement that selects nothing again would only cost a
    // round trip to the server: its rows are dropped here.
    if (isOpen() && statement == m_statement && statement.selectsNothing()) {
        cancel();
        struct NoRows final : RowSource {
            bool next() override { return false; }
            qint64 integer(int) override { return 0; }
            double number(int) override { return 0; }
            const char* text(int, std::size_t&) override { return nullptr; }
        } none;
        emit aboutToReset();
        ++m_generation;
        // Reading a source with no rows into the existing store gives an empty snapshot with the
        // same stored columns, change column included, without any query.
        m_rows = RowStore::read(none, storedColumns(), m_statement.keyed(), std::move(m_rows));
        m_current = -1;
        m_eof = true;
        emit reset();
        emit currentChanged(-1);
        return;
    }
    if (!isOpen()) open();
    // The rows read become the spare that the open of the new statement reuses.
    closeForReload();
    setStatement(statement);
    open();
}

int Dataset::rowCount() const {
    requireOpen();
    return m_rows.count();
}

int Dataset::currentRow() const {
    requireOpen();
    // Rows are counted from 1 here; during an insert, or with no current row, the answer is -1.
    if (m_state == State::Insert || m_current < 0) return -1;
    return m_current + 1;
}

void Dataset::setCurrent(int index) {
    // Moving drops a pending edit or insert, even when the index does not change; currentChanged
    // fires only on a real move.
    if (m_state == State::Edit || m_state == State::Insert) cancel();
    if (index != m_current) {
        m_current = index;
        emit currentChanged(m_current);
    }
}

void Dataset::first() {
    requireOpen();
    setCurrent((m_rows.count() == 0) ? -1 : 0);
    m_eof = (m_rows.count() == 0);
}

void Dataset::next() {
    requireOpen();
    // At the last row the position stays and only end of data is set; with 3 rows and current 2,
    // next() leaves current at 2.
    if (m_current + 1 < m_rows.count())
        setCurrent(m_current + 1);
    else
        m_eof = true;
}

void Dataset::last() {
    requireOpen();
    // On an empty snapshot this makes the current row -1.
    setCurrent(m_rows.count() - 1);
    m_eof = (m_rows.count() == 0);
}

void Dataset::moveTo(int index) {
    requireOpen();
    // An index outside the snapshot is ignored silently, with no change of position.
    if (index < 0 || index >= m_rows.count()) return;
    setCurrent(index);
    m_eof = false;
}

Dataset::Bookmark Dataset::bookmark() const {
    return bookmarkAt(m_current);
}

Dataset::Bookmark Dataset::bookmarkAt(int index) const {
    // A bookmark is the row's key; -1 stands for no row.
    if (index < 0 || index >= m_rows.count()) return -1;
    return m_rows.key(index);
}

int Dataset::indexOf(Bookmark bookmark) const {
    return m_rows.indexOf(bookmark);
}

bool Dataset::gotoBookmark(Bookmark bookmark) {
    requireOpen();
    const int index =
        (m_current >= 0 && bookmarkAt(m_current) == bookmark) ? m_current : indexOf(bookmark);
    if (index < 0) return false;
    moveTo(index);
    return true;
}

std::vector<std::optional<CellValue>> Dataset::storedRow(Query& q) const {
    // Values come in stored column order, one extra slot for the change column when tracked. Slots
    // stay empty for the key, unknown columns and AutoNumber columns, so callers write only what
    // the result supplied.
    std::vector<std::optional<CellValue>> values(m_columns.size() + (tracksChanges() ? 1 : 0));
    const int resultColumns = q.columnCount();
    for (int r = 1; r < resultColumns; ++r) {
        if (tracksChanges() && q.columnName(r) == Statement::changeColumn()) {
            values[std::size_t(m_changeAt)] = CellValue{false, double(q.key(r)), {}};
            continue;
        }
        const int c = columnIndex(q.columnName(r));
        if (c < 0 || m_columns[c].type == ColumnType::AutoNumber) continue;
        CellValue& v = values[c].emplace();
        // A null cell keeps the emplaced value, which is only marked not null when the result
        // holds a value.
        if (q.isNull(r)) continue;
        v.isNull = false;
        if (m_columns[c].type == ColumnType::Float)
            v.number = q.number(r);
        else
            v.text = q.text(r);
    }
    return values;
}

bool Dataset::refetch(Bookmark bookmark) {
    requireIdle();
    requireOpen();
    const int index = indexOf(bookmark);
    // False when the key is not in the snapshot or the result cannot be read back by key.
    if (index < 0 || !m_table || !m_statement.keyed()) return false;
    if (m_state == State::Edit || m_state == State::Insert) cancel();
    if (!m_conn.isOpen()) throw Error(closedError());
    const Connection::Cached p(m_conn, Statement::rowSql(m_table->name, m_conn.engine().dialect()));
    Query& q = p.query();
    q.bindKey(1, bookmark);
    // No row means the file no longer holds it; write and the deletes read this as deleted
    // elsewhere.
    if (!q.step()) return false;

    const std::vector<std::optional<CellValue>> values = storedRow(q);
    // What the file holds is true whether or not a transaction around this
    // goes through, so there is nothing to undo.
    emit rowAboutToChange(index);
    for (std::size_t c = 0; c < values.size(); ++c)
        if (values[c]) m_rows.write(index, int(c), *values[c]);
    emit rowChanged(index);
    return true;
}

void Dataset::edit() {
    requireIdle();
    requireOpen();
    if (m_state == State::Edit || m_state == State::Insert) return;
    // Editing an empty snapshot starts an insert instead.
    if ((m_rows.count() == 0)) {
        append();
        return;
    }
    m_pending.assign(m_columns.size(), std::nullopt);
    m_state = State::Edit;
}

void Dataset::append() {
    requireIdle();
    requireOpen();
    // A pending edit or insert is posted first; if that post throws, no new insert begins.
    if (m_state == State::Edit || m_state == State::Insert) post();
    m_pending.assign(m_columns.size(), std::nullopt);
    m_state = State::Insert;
}

void Dataset::cancel() {
    // In Browse or Inactive state there is nothing to drop.
    if (m_state != State::Edit && m_state != State::Insert) return;
    m_pending.assign(m_columns.size(), std::nullopt);
    m_state = State::Browse;
}

void Dataset::setText(const QString& column, const QString& text) {
    requireIdle();
    if (m_state != State::Edit && m_state != State::Insert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    const int c = columnIndex(column);
    if (c < 0) {
        cancel();
        throw Error(QStringLiteral("Field '%1' not found").arg(column));
    }
    const ColumnDef& def = m_columns[c];
    CellValue value;
    switch (def.type) {
        case ColumnType::Text:
            value.isNull = false;
            // Text is cut to the column's size in UTF-16 units, never splitting a surrogate pair,
            // then made well formed.
            value.text = wellFormedText(def.size > 0 ? leftChars(text, def.size) : text);
            break;
        case ColumnType::Float:
        case ColumnType::AutoNumber:
            // Empty text skips parsing, so the column's pending value stays null and is written as
            // NULL.
            if (text.isEmpty()) break;
            // A number the column cannot hold is refused: beyond the range of
            // a double, or so small that it would be stored as 0.
            if (auto v = NumberText::read(text);
                v && std::isfinite(double(*v)) && (double(*v) != 0 || *v == 0)) {
                value.isNull = false;
                value.number = double(*v);
            } else {
                // Never leave a half-filled row behind for a later post.
                cancel();
                throw Error(
                    QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                        .arg(text, def.name));
            }
            break;
    }
    m_pending[c] = std::move(value);
}

void Dataset::post() {
    write(nullptr);
}

bool Dataset::postIfUnchanged(const QStringList& checked) {
    // Only an edit can be checked; the checked columns are compared as the snapshot read them.
    if (m_state != State::Edit) throw Error(QStringLiteral("Dataset not in edit mode"));
    return write(&checked);
}

bool Dataset::write(const QStringList* checked) {
    requireIdle();
    // Nothing pending counts as a successful write.
    if (m_state != State::Edit && m_state != State::Insert) return true;
    // Only rows keyed by their rowid can be written back: the customer list's
    // positions are no row keys.
    if (!m_table || !m_statement.keyed()) {
        cancel();
        throw Error(readOnlyError());
    }
    if (!m_conn.isOpen()) {
        cancel();
        throw Error(closedError());
    }
    const Dialect dialect = m_conn.engine().dialect();
    QStringList names;
    std::vector<int> set;
    for (std::size_t c = 0; c < m_pending.size(); ++c) {
        if (m_pending[c] && m_columns[c].type != ColumnType::AutoNumber) {
            names << m_columns[c].name;
            set.push_back(int(c));
        }
    }
    const bool inserting = m_state == State::Insert;
    // An unchanged, unchecked edit goes back to Browse without any SQL.
    if (!inserting && set.empty() && !checked) {
        cancel();
        return true;
    }
    std::vector<int> compared;
    if (checked)
        for (const QString& name : *checked) {
            const int c = columnIndex(name);
            if (c < 0) throw Error(QStringLiteral("Field '%1' not found").arg(name));
            compared.push_back(c);
        }
    // A till writes the same columns sale after sale: their statement is
    // made once.
    const QString kind = inserting ? QStringLiteral("i")
                         : checked ? QStringLiteral("c")
                                   : QStringLiteral("u");
    // Example: updating columns a and b of 表1 on a file gives "u表1fa\x1fb\x1e"; the unit and
    // record separators keep names from running together.
    const QString made = kind + m_table->name + (dialect == Dialect::Server ? u's' : u'f') +
                         names.join(u'\x1f') + u'\x1e' +
                         (checked ? checked->join(u'\x1f') : QString());
    QString& sql = m_writeSql[made];
    if (sql.isEmpty())
        sql = inserting ? Statement::insertSql(m_table->name, names, dialect)
              : checked ? Statement::updateUnchangedSql(m_table->name, names, *checked, dialect)
                        : Statement::updateSql(m_table->name, names, dialect);
    // Held in an optional so the statement can be released before refetch needs the connection
    // again.
    std::optional<Connection::Cached> p;
    try {
        p.emplace(m_conn, sql);
    } catch (...) {
        cancel();
        throw;
    }
    Query& q = p->query();
    // Parameters follow this order: set columns, key, change number, compared values. Two set
    // columns on a server without a check give the key 3 and the change number 4.
    int i = 1;
    for (int c : set) {
        const CellValue& v = *m_pending[c];
        if (v.isNull)
            q.bindNull(i);
        else if (m_columns[c].type == ColumnType::Text)
            q.bindText(i, v.text);
        else
            q.bindNumber(i, v.number);
        ++i;
    }
    if (!inserting) {
        q.bindKey(i++, bookmark());
        // On a server only the row as this snapshot read it is written; a
        // checked write compares the figures it depends on instead.
        if (dialect == Dialect::Server && !checked) {
            if (tracksChanges())
                q.bindKey(i, changeAt(m_current));
            else
                q.bindNull(i);
            ++i;
        }
    }
    for (int c : compared) {
        // Compared values are the row as the snapshot holds it, not the pending values.
        if (m_rows.isNull(m_current, c))
            q.bindNull(i);
        else if (m_columns[c].type == ColumnType::Text)
            q.bindText(i, m_rows.text(m_current, c));
        else
            q.bindNumber(i, *m_rows.number(m_current, c));
        ++i;
    }
    std::vector<std::optional<CellValue>> handedBack;
    try {
        // A server's insert hands back the new key as a row; its checked
        // update the whole row.
        if (q.step() && checked) handedBack = storedRow(q);
    } catch (...) {
        cancel();
        throw;
    }
    // Noted even when no row was hit, since the statement has run.
    m_conn.noteWrite();
    // A mismatch of a checked write returns false and keeps the edit state and pending values for
    // the caller.
    if (checked && q.changes() == 0) return false;
    if (!inserting && q.changes() == 0) {
        cancel();
        if (tracksChanges()) {
            // Another till changed or deleted the row: show it as it is now.
            const qint64 key = bookmark();
            p.reset();
            if (refetch(key))
                throw StaleRecord(
                    QStringLiteral("该记录已被其他电脑修改，已显示最新内容，请重新修改。"), false);
            // forgetGone removes the row locally and throws StaleRecord, so the generic error
            // below is reached only when changes are not tracked.
            forgetGone(key);
        }
        throw Error(
            QStringLiteral("Row cannot be located for updating. Some values may have been changed "
                           "since it was last read."));
    }
    // The new change number the server handed back (a checked write hands
    // back the whole row, change number included).
    std::optional<CellValue> change;
    // The change number is read from result column 1 after an insert and column 0 after an update.
    if (tracksChanges() && !checked)
        change = CellValue{false, double(inserting ? q.key(1) : q.key(0)), {}};

    const std::size_t n = m_columns.size();
    if (inserting) {
        // The new row is appended at the end of the snapshot and becomes current.
        const qint64 key = q.insertedKey();
        const int index = m_rows.count();
        emit rowAboutToBeInserted(index);
        // With the change number appended, the pending values match the stored width.
        if (change) m_pending.push_back(change);
        m_rows.append(key, m_pending);
        m_pending.assign(n, std::nullopt);
        m_state = State::Browse;
        m_current = index;
        m_eof = false;
        emit rowInserted(index);
        emit currentChanged(m_current);
        // Rolling back removes the inserted row again by its key, wherever it stands by then.
        onRollback([this, key] {
            const int at = indexOf(key);
            if (at >= 0) removeAt(at);
        });
    } else {
        // The row's stored bytes are copied before any write so a rollback can restore it exactly.
        std::vector<unsigned char> old = m_rows.copy(m_current);
        emit rowAboutToChange(m_current);
        for (int c : set) m_rows.write(m_current, c, *m_pending[c]);
        for (std::size_t c = 0; c < handedBack.size(); ++c)
            if (handedBack[c]) m_rows.write(m_current, int(c), *handedBack[c]);
        if (change) m_rows.write(m_current, m_changeAt, *change);
        m_pending.assign(n, std::nullopt);
        m_state = State::Browse;
        emit rowChanged(m_current);
        const qint64 key = bookmark();
        onRollback([this, key, old] {
            const int at = indexOf(key);
            if (at < 0) return;
            emit rowAboutToChange(at);
            m_rows.restore(at, old);
            emit rowChanged(at);
        });
    }
    return true;
}

void Dataset::onRollback(std::function<void()> undo) {
    // Outside a transaction the write is final, so no undo is kept.
    if (!m_conn.inTransaction()) return;
    // The undo belongs to this snapshot: a dataset since destroyed, closed or
    // reloaded has nothing left to undo.
    QPointer<Dataset> self(this);
    m_conn.addUndo([self, generation = m_generation, undo = std::move(undo)] {
        if (self && self->m_generation == generation) undo();
    });
}

std::uint32_t Dataset::removeAt(int index) {
    emit rowAboutToBeRemoved(index);
    const std::uint32_t physical = m_rows.remove(index);
    const int count = m_rows.count();
    // Example: with rows 0 to 5 and row 5 current, removing row 2 makes row 4 current; removing
    // row 5 itself moves current to the new last row, 4.
    if (index < m_current) --m_current;  // keep the same row current
    if (m_current >= count) m_current = count - 1;
    m_eof = count == 0;
    emit rowRemoved(index);
    emit currentChanged(m_current);
    // The physical slot is returned so an undo can put the same stored row back.
    return physical;
}

namespace {
const QString kChangedBeforeDelete = QStringLiteral(
    "该记录已被其他电脑修改，已显示最新内容，没有删除。如仍要删除，请核对后再删除一次。");
}  // namespace

void Dataset::deleteCurrent() {
    requireIdle();
    requireOpen();
    // An unposted insert exists only in memory, so deleting it just drops it.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    cancel();
    if (m_current < 0)
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!m_table || !m_statement.keyed()) throw Error(readOnlyError());
    if (!m_conn.isOpen()) throw Error(closedError());
    {
        // On a server only the row as this snapshot read it is deleted.
        const bool asRead = tracksChanges();
        const qint64 key = bookmark();
        const Connection::Cached p(
            m_conn, asRead ? Statement::deleteReadSql(m_table->name)
                           : Statement::deleteSql(m_table->name, m_conn.engine().dialect()));
        p.query().bindKey(1, key);
        // The change number as read is the second parameter, so a row changed since is not
        // deleted.
        if (asRead) p.query().bindKey(2, changeAt(m_current));
        p.query().step();
        m_conn.noteWrite();
        // Another till changed it since: the user sees it as it is now and
        // decides again. One deleted already is gone all the same.
        if (asRead && p.query().changes() == 0 && refetch(key))
            throw StaleRecord(kChangedBeforeDelete, false);
    }
    const int index = m_current;
    // Reached also when the row was already deleted elsewhere, so it goes from the snapshot too.
    const std::uint32_t physical = removeAt(index);
    // A rollback brings the row back to where it was.
    onRollback([this, index, physical] {
        // Clamped because the snapshot may hold fewer rows by the time of the rollback; current
        // moves up one when the row returns at or before it.
        const int at = std::min(index, m_rows.count());
        emit rowAboutToBeInserted(at);
        m_rows.insert(at, physical);
        if (m_current < 0 || at <= m_current) ++m_current;
        m_eof = false;
        emit rowInserted(at);
        emit currentChanged(m_current);
    });
}

void Dataset::deleteRows(std::vector<int> indexes, const std::function<void(int, int)>& progress) {
    requireOpen();
    std::vector<Bookmark> keys;
    keys.reserve(indexes.size());
    const int count = m_rows.count();
    // Indexes become keys first, since each removal would shift later indexes; out-of-range ones
    // are dropped.
    for (int index : indexes)
        if (index >= 0 && index < count) keys.push_back(m_rows.key(index));
    deleteKeys(std::move(keys), progress);
}

void Dataset::deleteKeys(std::vector<Bookmark> keys,
                         const std::function<void(int, int)>& progress) {
    requireOpen();
    requireIdle();
    cancel();
    std::sort(keys.begin(), keys.end());
    // Sorted and unique, so a repeated key is deleted once and the binary searches below work.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty()) return;
    if (!m_table || !m_statement.keyed()) throw Error(readOnlyError());
    if (!m_conn.isOpen()) throw Error(closedError());

    // A caller's transaction takes these deletes in; otherwise they are one of their own.
    std::optional<Connection::Transaction> own;
    if (!m_conn.inTransaction()) own.emplace(m_conn);
    std::vector<qint64> missed;
    {
        m_bulkWrite = true;
        // The guard clears the flag even when a step throws.
        const auto idleAgain = qScopeGuard([this] { m_bulkWrite = false; });
        Engine& engine = m_conn.engine();
        // On a server only the rows as this snapshot read them are deleted.
        const bool asRead = tracksChanges();
        const std::unique_ptr<Query> p =
            engine.prepare(asRead ? Statement::deleteReadSql(m_table->name)
                                  : Statement::deleteSql(m_table->name, engine.dialect()));
        const int total = int(keys.size());
        for (int done = 0; done < total; ++done) {
            // Progress is reported every 256 keys and once at the end: for 600 keys, at 0, 256,
            // 512 and 600.
            if (progress && done % 256 == 0) progress(done, total);
            p->reset();
            p->bindKey(1, keys[done]);
            if (asRead) p->bindKey(2, changeAt(indexOf(keys[done])));
            p->step();
            if (asRead && p->changes() == 0) missed.push_back(keys[done]);
        }
        if (progress) progress(total, total);
        m_conn.noteWrite();
    }
    // A row another connection deleted already is gone all the same; one it
    // changed since is shown as it is now, and nothing is deleted.
    bool changed = false;
    // Every missed key is refetched, not just the first; a key refetch cannot find stays in keys
    // and is removed below as gone.
    for (qint64 key : missed) changed = refetch(key) || changed;
    // Thrown before the snapshot is touched and before an own transaction is committed.
    if (changed) throw StaleRecord(kChangedBeforeDelete, false);

    // Where the deleted rows stand now: one pass over the snapshot, in its order.
    std::vector<int> indexes;
    indexes.reserve(keys.size());
    for (int at = 0, count = m_rows.count(); at < count; ++at)
        if (std::binary_search(keys.begin(), keys.end(), m_rows.key(at))) indexes.push_back(at);
    // The rows left before the current one: where it, or the row after it, now stands.
    const int before =
        m_current < 0
            ? -1
            : m_current - int(std::lower_bound(indexes.begin(), indexes.end(), m_current) -
                              indexes.begin());
    const int oldCurrent = m_current;
    emit aboutToReset();
    RowStore::Order order = m_rows.removeAll(indexes);
    const int left = m_rows.count();
    // Clamped to the last row when the deleted rows ran to the end.
    m_current = left == 0 ? -1 : std::min(before, left - 1);
    m_eof = left == 0;
    emit reset();
    emit currentChanged(m_current);
    // The undo restores the stored order and the current row as they were before the deletes.
    onRollback([this, order = std::move(order), oldCurrent]() mutable {
        emit aboutToReset();
        m_rows.restoreOrder(std::move(order));
        m_current = oldCurrent;
        m_eof = m_rows.count() == 0;
        emit reset();
        emit currentChanged(m_current);
    });
    // An own transaction is committed only after the snapshot matches the file.
    if (own) own->commit();
}

void Dataset::forgetGone(Bookmark key) {
    const int at = indexOf(key);
    if (at >= 0) removeAt(at);
    // Always throws; the true flag marks a row deleted rather than changed.
    throw StaleRecord(QStringLiteral("该记录已被其他电脑删除。"), true);
}

qint64 Dataset::changeAt(int index) const {
    const std::optional<double> n = m_rows.number(index, m_changeAt);
    // A row without a change number reads as 0.
    return n ? qint64(*n) : 0;
}

int Dataset::keyPosition(qint64 key) const {
    // Binary search on the key, so keys must ascend through m_rows; it returns the first position
    // whose key is not smaller. Keys 3, 7, 9 searched for 8 give 2.
    int low = 0, high = m_rows.count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (m_rows.key(mid) < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::vector<ColumnDef> Dataset::storedColumns() const {
    std::vector<ColumnDef> columns = m_columns;
    // The width the row store holds: visible columns plus the change column when tracked.
    if (tracksChanges()) columns.push_back({Statement::changeColumn(), ColumnType::Float, 0});
    return columns;
}

bool Dataset::catchUp() {
    requireIdle();
    // Catch-up needs a whole-table server snapshot with a settled change number, on an open, idle
    // engine.
    if (!isOpen() || !tracksChanges() || !m_changes.known() || !m_table) return false;
    if (!(m_statement == Statement::table(m_table->name))) return false;
    if (!m_conn.isOpen() || m_conn.engine().busy()) return false;
    cancel();
    Engine& engine = m_conn.engine();
    std::vector<std::pair<qint64, qint64>> deleted;  // key, change number
    RowStore fresh;
    ServerRead read(engine);
    {
        const Connection::Cached d(m_conn, Statement::deletedKeysSql());
        d.query().bindText(1, m_table->name);
        d.query().bindKey(2, m_changes.settled);
        while (d.query().step()) {
            // The table was replaced, or the record of its deletes pruned.
            if (d.query().isNull(0)) return false;
            deleted.emplace_back(d.query().key(0), d.query().key(1));
        }
    }
    {
        const Connection::Cached p(m_conn, Statement::changedRowsSql(m_table->name));
        p.query().bindKey(1, m_changes.settled);
        fresh = engine.readRows(m_conn, m_statement, p.query(), storedColumns(), RowStore());
    }
    read.commit();
    // Counts every deleted key and changed row this catch-up brought in.
    m_changedRowsRead += qint64(deleted.size()) + fresh.count();

    qint64 top = m_changes.settled;
    const int before = m_current;
    for (const auto& [key, change] : deleted) {
        top = std::max(top, change);
        const int at = keyPosition(key);
        // A deleted key the snapshot does not hold is only counted into the top change number.
        if (at < m_rows.count() && m_rows.key(at) == key) removeAt(at);
    }
    const std::size_t width = m_columns.size() + 1;
    std::vector<std::optional<CellValue>> values(width);
    for (int i = 0; i < fresh.count(); ++i) {
        const qint64 key = fresh.key(i);
        const qint64 change = qint64(*fresh.number(i, m_changeAt));
        top = std::max(top, change);
        const int at = keyPosition(key);
        const bool held = at < m_rows.count() && m_rows.key(at) == key;
        // This snapshot's own write, already in place.
        if (held && changeAt(at) == change) continue;
        for (std::size_t c = 0; c < width; ++c) {
            values[c].reset();
            // AutoNumber columns are not written, except the slot that holds the change number.
            if (int(c) != m_changeAt && m_columns[c].type == ColumnType::AutoNumber) continue;
            CellValue& v = values[c].emplace();
            if (fresh.isNull(i, int(c))) continue;
            v.isNull = false;
            if (int(c) == m_changeAt || m_columns[c].type == ColumnType::Float)
                v.number = *fresh.number(i, int(c));
            else
                v.text = fresh.text(i, int(c));
        }
        if (held) {
            emit rowAboutToChange(at);
            for (std::size_t c = 0; c < width; ++c)
                if (values[c]) m_rows.write(at, int(c), *values[c]);
            emit rowChanged(at);
            continue;
        }
        emit rowAboutToBeInserted(at);
        const int last = m_rows.append(key, values);
        // The row is appended, then moved to its key's place, keeping keys in ascending order for
        // keyPosition.
        if (last != at) m_rows.insert(at, m_rows.remove(last));
        if (m_current < 0)
            m_current = 0;
        else if (at <= m_current)
            ++m_current;
        m_eof = false;
        emit rowInserted(at);
    }
    // The new settled number is the highest change seen, so the next catch-up reads only what came
    // after.
    m_changes.settle(top, read.snapshot);
    if (m_current != before) emit currentChanged(m_current);
    return true;
}

QString Dataset::text(const QString& column) const {
    const int c = columnIndex(column);
    if (c < 0) throw Error(QStringLiteral("Field '%1' not found").arg(column));
    // During an edit or insert a pending value wins; numbers come back as general-format text.
    if ((m_state == State::Edit || m_state == State::Insert) && m_pending[c]) {
        const CellValue& v = *m_pending[c];
        if (v.isNull) return {};
        return m_columns[c].type == ColumnType::Text ? v.text : NumberText::general(v.number);
    }
    // An insert with no pending value for the column, or no current row, gives empty text.
    if (m_state == State::Insert || m_current < 0) return {};
    return m_rows.text(m_current, c);
}

QString Dataset::value(const QString& column) const {
    const int c = columnIndex(column);
    if (c < 0) throw Error(QStringLiteral("Field '%1' not found").arg(column));
    // Unlike text(), a null cell, an insert or no current row throws.
    if (m_current < 0 || m_state == State::Insert || m_rows.isNull(m_current, c))
        throw Error(QStringLiteral("Could not convert variant of type (Null) into type (OleStr)"));
    return text(column);
}

QString Dataset::textAt(int row, int column) const {
    // Raw reads by row and column index: no open, state or range check is done here.
    return m_rows.text(row, column);
}

std::optional<std::string_view> Dataset::utf8At(int row, int column) const {
    return m_rows.utf8(row, column);
}

std::optional<double> Dataset::numberAt(int row, int column) const {
    return m_rows.number(row, column);
}

bool Dataset::isNullAt(int row, int column) const {
    return m_rows.isNull(row, column);
}

// The memory held by the snapshot's rows.
std::size_t Dataset::snapshotBytes() const {
    return m_rows.bytes();
}

}  // namespace store
