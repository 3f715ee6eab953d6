#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace store {

class Connection;
class Statement;

// One cell of a streamed row as the engine hands it: the UTF-8 bytes of a
// text, or a number. Valid only while the row is visited.
struct CellView {
    const char* bytes = nullptr;  // a text's; null for a null and for numbers
    int size = 0;
    double number = 0;
    bool isNull = true;
};

// A row of a statement read by forEachRow(): its key and its columns (the
// key not counted), each typed as its table declares it.
class StreamRow {
public:
    qint64 key() const { return m_key; }
    int columnCount() const { return int(m_cells.size()); }
    // A text column's bytes; empty for a null.
    std::string_view text(int column) const {
        const CellView& c = m_cells[std::size_t(column)];
        return {c.bytes ? c.bytes : "", std::size_t(c.size)};
    }
    // A number column's value; nothing for a null.
    std::optional<double> number(int column) const {
        const CellView& c = m_cells[std::size_t(column)];
        return c.isNull ? std::nullopt : std::optional<double>(c.number);
    }
    bool isNull(int column) const { return m_cells[std::size_t(column)].isNull; }

    // For the engines that fill it.
    qint64 m_key = 0;
    std::vector<CellView> m_cells;
};

// Runs a keyed statement without parameters (Statement::columnsOf, ::table)
// and hands each row to `visit` as it comes from the engine, in the
// statement's order, keeping nothing: a large table is grouped while it is
// read, with no copy of its rows and no string per cell. Text columns come
// as their bytes, number columns as doubles. The rows are one state of the
// ledger (one statement). Throws store::Error with the engine's message; an
// exception from `visit` ends the read and passes through.
void forEachRow(Connection& connection, const Statement& statement,
                const std::function<void(const StreamRow&)>& visit);

// The same read in two parts at once, on two cores: the rows up to the
// table's middle key go to `lower` on this thread, the others to `upper` on
// a second thread through the data file's second handle, each part in the
// statement's order. The two visitors run at the same time and must share
// nothing. Both parts show one state of the ledger.
// Returns false when the read cannot be split (a server, a small table,
// inside a transaction, no second handle or thread) or when another
// connection committed while it ran: the rows handed so far, if any, are to
// be forgotten and the table read again with forEachRow(). A failure of the
// engine or an exception from either visitor stops both parts and passes
// through once both have stopped.
bool forEachRowInTwo(Connection& connection, const Statement& statement,
                     const std::function<void(const StreamRow&)>& lower,
                     const std::function<void(const StreamRow&)>& upper);
// The same, and `first` (another keyed statement) read whole on the second
// thread before its part, handed to `visitFirst` there. The table is then
// split where the first thread has got to when `first` is done, half way
// to its end, so that both threads end at about the same time. `first`
// shows the same state of the ledger as the parts; when false is
// returned, its rows too are to be forgotten.
bool forEachRowInTwo(Connection& connection, const Statement& statement,
                     const std::function<void(const StreamRow&)>& lower,
                     const std::function<void(const StreamRow&)>& upper, const Statement& first,
                     const std::function<void(const StreamRow&)>& visitFirst);

// For tests: `hook` is called on the calling thread between the parts of a
// read in two, which are then read one after the other (the lower part,
// the hook, the upper part), so that a test can commit through another
// connection in between. An empty hook for none.
void setBetweenPartsHook(std::function<void()> hook);

}  // namespace store
