#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "GrowBuffer.h"
#include "Schema.h"

struct sqlite3_stmt;

namespace store {

// One value written into a row: null, a number or a text.
struct CellValue {
    bool isNull = true;
    double number = 0;
    QString text;
};

// Rows handed to a row store one at a time by an engine other than the
// file's: each column's value as a double (NaN for null), an integer, or
// UTF-8 bytes (null for a null).
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual bool next() = 0;
    virtual qint64 integer(int column) = 0;
    virtual double number(int column) = 0;
    virtual const char* text(int column, std::size_t& size) = 0;
};

// The rows of one snapshot, kept compact so that large tables reload fast
// and cheaply. Each physical row is a fixed-size record: the row key (8
// bytes), where the row's texts start in an arena (4 bytes), then eight
// bytes per number column. The texts are the UTF-8 the engine hands out. Visible rows map
// to physical ones, so a delete moves no record. A large result is read in
// parts at once, each into a segment of its own (records and arena); the
// segments follow each other in physical order.
class RowStore {
public:
    RowStore() = default;
    RowStore(RowStore&&) noexcept = default;
    RowStore& operator=(RowStore&&) noexcept = default;

    // Lays out the records for `columns` and reads every row of prepared
    // statements, their first result column the row key when `keyed`. The
    // parts are read at once, each on a thread of its own, and follow each
    // other in the order given; each part's statement belongs to a connection
    // of its own. Unkeyed results come in one part. The rows are written into
    // the memory of `spare`, a snapshot no longer wanted: filling memory
    // already in place costs far less than fresh pages.
    static RowStore read(const std::vector<sqlite3_stmt*>& parts,
                         const std::vector<ColumnDef>& columns, bool keyed, RowStore spare);
    // The same from a source's rows, in one part.
    static RowStore read(RowSource& source, const std::vector<ColumnDef>& columns, bool keyed,
                         RowStore spare);

    int count() const { return int(m_order.size()); }
    qint64 key(int index) const;
    // -1 when the row is gone. Halves the rows while their keys ascend.
    int indexOf(qint64 key) const;

    QString text(int index, int column) const;
    // A text column's UTF-8 bytes as stored, empty for a null; nothing for
    // the other columns. Valid until the row store changes.
    std::optional<std::string_view> utf8(int index, int column) const;
    bool isNull(int index, int column) const;
    std::optional<double> number(int index, int column) const;

    void write(int index, int column, const CellValue& value);
    // A new last row; columns without a value are null. Returns its index.
    int append(qint64 key, const std::vector<std::optional<CellValue>>& values);

    // A row's record as it is, to be put back by restore().
    std::vector<unsigned char> copy(int index) const;
    void restore(int index, const std::vector<unsigned char>& record);
    // Takes a row out of view, returning its physical row for insert().
    std::uint32_t remove(int index);
    void insert(int index, std::uint32_t physical);
    // Takes the rows at `sortedIndexes` (ascending, distinct) out of view in
    // one pass. The visible order before it, for restoreOrder().
    using Order = std::vector<std::uint32_t>;
    Order removeAll(const std::vector<int>& sortedIndexes);
    void restoreOrder(Order order) { m_order = std::move(order); }

    // Memory held by the rows.
    std::size_t bytes() const;

    // How one result column is read into a row record (inside the store only).
    struct Reader;

private:
    // Lays out the records for `columns`: the readers of the result's columns.
    std::vector<Reader> layOut(const std::vector<ColumnDef>& columns, bool keyed);
    // Where a column's value lives in a row record.
    enum class Slot : std::uint8_t {
        Key,     // the ID column of a keyed result: the row key itself
        Number,  // a double, NaN for null
        Text,    // one of the row's texts in the arena
    };
    struct Layout {
        Slot slot;
        bool integer;          // an autonumber, shown without decimals
        std::uint32_t offset;  // bytes into the row record; for a text, its number among them
    };

    struct Segment {
        GrowBuffer rows;
        GrowBuffer arena;         // the texts of these rows
        std::uint32_t first = 0;  // the physical number of its first row
    };
    // A visible row's record and the arena of its texts.
    template <typename Record, typename Arena>
    struct Located {
        Record* record;
        Arena* arena;
    };
    Located<const unsigned char, const GrowBuffer> locate(int index) const;
    Located<const unsigned char, const GrowBuffer> locatePhysical(std::uint32_t physical) const;
    Located<unsigned char, GrowBuffer> locate(int index);
    Segment& lastSegment();
    void writeValue(Located<unsigned char, GrowBuffer> at, int column, const CellValue& value);

    std::vector<Layout> m_layout;  // per column
    std::size_t m_stride = 8;
    int m_texts = 0;  // text columns
    std::vector<Segment> m_segments;
    std::vector<std::uint32_t> m_order;  // visible row -> physical row
    // The visible rows' keys ascend (as a table read by its keys does), so
    // that a key is found by halving.
    bool m_ascending = true;
};

}  // namespace store
