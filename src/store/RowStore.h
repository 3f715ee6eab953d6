#pragma once

#include <QString>
#include <cstdint>
#include <optional>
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

// The rows of one snapshot, kept compact so that large tables reload fast
// and cheaply. Each physical row is a fixed-size record: the row key (8
// bytes), then eight bytes per number column and four per text column.
// Texts live in one arena as the UTF-8 the engine hands out. Visible rows map to physical ones, so
// a delete moves no record.
class RowStore {
public:
    RowStore() = default;
    RowStore(RowStore&&) noexcept = default;
    RowStore& operator=(RowStore&&) noexcept = default;

    // Lays out the records for `columns` and reads every row of a prepared
    // statement, its first result column the row key when `keyed`.
    static RowStore read(sqlite3_stmt* statement, const std::vector<ColumnDef>& columns,
                         bool keyed);

    int count() const { return int(m_order.size()); }
    qint64 key(int index) const;
    int indexOf(qint64 key) const;  // -1 when the row is gone

    QString text(int index, int column) const;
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

private:
    // Where a column's value lives in a row record.
    enum class Slot : std::uint8_t {
        Key,     // the ID column of a keyed result: the row key itself
        Number,  // a double, NaN for null
        Text,    // a reference into the text arena
    };
    struct Layout {
        Slot slot;
        bool integer;          // an autonumber, shown without decimals
        std::uint32_t offset;  // bytes into the row record
    };

    const unsigned char* record(int index) const {
        return m_rows.data() + std::size_t(m_order[index]) * m_stride;
    }
    unsigned char* record(int index) {
        return m_rows.data() + std::size_t(m_order[index]) * m_stride;
    }
    void writeValue(unsigned char* record, int column, const CellValue& value);

    std::vector<Layout> m_layout;  // per column
    std::size_t m_stride = 8;
    GrowBuffer m_rows;
    GrowBuffer m_arena;
    std::vector<std::uint32_t> m_order;  // visible row -> physical row
};

}  // namespace store
