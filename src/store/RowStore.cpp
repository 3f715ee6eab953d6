#include "RowStore.h"

#include <sqlcipher/sqlite3.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "NumberText.h"
#include "StoreError.h"

namespace store {
namespace {

// Text references of a row record: an arena offset, or one of these.
constexpr std::uint32_t kNullText = 0xffffffffu;
constexpr std::uint32_t kEmptyText = 0xfffffffeu;
constexpr std::size_t kArenaLimit = 0xfffffff0u;
const double kNullNumber = std::numeric_limits<double>::quiet_NaN();

// An arena text is its length in bytes as a varint, then its UTF-8 bytes as
// the engine hands them: a load copies them, and only the texts painted,
// searched or handed on become QStrings.
std::uint32_t appendText(GrowBuffer& arena, const char* utf8, std::size_t bytes) {
    if (bytes == 0) return kEmptyText;
    const std::size_t offset = arena.size();
    if (offset + bytes + 10 > kArenaLimit)
        throw Error(QStringLiteral("The result is too large to be held in memory"));
    unsigned char* d = arena.tail(bytes + 10);
    std::size_t h = 0;
    for (std::uint64_t v = bytes;; v >>= 7) {
        if (v < 0x80) {
            d[h++] = static_cast<unsigned char>(v);
            break;
        }
        d[h++] = static_cast<unsigned char>(v | 0x80);
    }
    std::memcpy(d + h, utf8, bytes);
    arena.commit(h + bytes);
    return std::uint32_t(offset);
}

QString arenaText(const GrowBuffer& arena, std::uint32_t ref) {
    if (ref >= kEmptyText) return {};
    const unsigned char* p = arena.data() + ref;
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *p++;
        v |= std::uint64_t(b & 0x7f) << shift;
        if (b < 0x80) break;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(v));
}

double loadDouble(const unsigned char* p) {
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

std::uint32_t loadRef(const unsigned char* p) {
    std::uint32_t r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

qint64 keyOf(const unsigned char* record) {
    qint64 key;
    std::memcpy(&key, record, sizeof key);
    return key;
}

}  // namespace

RowStore RowStore::read(sqlite3_stmt* st, const std::vector<ColumnDef>& columns, bool keyed) {
    struct Reader {
        Slot slot;
        std::uint32_t offset;
        int column;    // of the result
        bool integer;  // an autonumber without a row key
    };
    const int first = keyed ? 1 : 0;
    RowStore out;
    std::vector<Reader> readers;
    std::size_t stride = sizeof(qint64);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const ColumnDef& def = columns[c];
        Reader r{Slot::Text, std::uint32_t(stride), int(c) + first, false};
        if (def.type == ColumnType::AutoNumber && keyed) {
            r.slot = Slot::Key;
            r.offset = 0;
        } else if (def.type == ColumnType::Text) {
            stride += sizeof(std::uint32_t);
        } else {
            r.slot = Slot::Number;
            r.integer = def.type == ColumnType::AutoNumber;
            stride += sizeof(double);
        }
        out.m_layout.push_back({r.slot, r.integer, r.offset});
        readers.push_back(r);
    }
    out.m_stride = stride;

    GrowBuffer& rows = out.m_rows;
    GrowBuffer& arena = out.m_arena;
    int rc;
    qint64 position = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        unsigned char* rec = rows.tail(stride);
        const qint64 key = keyed ? sqlite3_column_int64(st, 0) : position;
        ++position;
        std::memcpy(rec, &key, sizeof key);
        for (const Reader& r : readers) {
            switch (r.slot) {
                case Slot::Key:
                    break;
                case Slot::Number: {
                    double d = r.integer ? double(sqlite3_column_int64(st, r.column))
                                         : sqlite3_column_double(st, r.column);
                    if (d == 0 && sqlite3_column_type(st, r.column) == SQLITE_NULL) d = kNullNumber;
                    std::memcpy(rec + r.offset, &d, sizeof d);
                    break;
                }
                case Slot::Text: {
                    // The engine hands no text for a null (nor when out of
                    // memory, which its error code tells).
                    std::uint32_t ref;
                    auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, r.column));
                    if (t) {
                        ref = appendText(arena, t, std::size_t(sqlite3_column_bytes(st, r.column)));
                    } else if (sqlite3_column_type(st, r.column) == SQLITE_NULL) {
                        ref = kNullText;
                    } else {
                        throw Error(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st))));
                    }
                    std::memcpy(rec + r.offset, &ref, sizeof ref);
                    break;
                }
            }
        }
        rows.commit(stride);
    }
    if (rc != SQLITE_DONE) throw Error(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st))));
    rows.trim();
    arena.trim();
    out.m_order.resize(static_cast<std::size_t>(position));
    std::iota(out.m_order.begin(), out.m_order.end(), 0u);
    return out;
}

qint64 RowStore::key(int index) const {
    return keyOf(record(index));
}

int RowStore::indexOf(qint64 key) const {
    for (std::size_t i = 0; i < m_order.size(); ++i)
        if (keyOf(record(int(i))) == key) return int(i);
    return -1;
}

QString RowStore::text(int index, int column) const {
    const unsigned char* rec = record(index);
    const Layout& l = m_layout[column];
    switch (l.slot) {
        case Slot::Key:
            return QString::number(keyOf(rec));
        case Slot::Number: {
            const double d = loadDouble(rec + l.offset);
            if (std::isnan(d)) return {};
            if (l.integer) return QString::number(qint64(d));
            return NumberText::general(d);
        }
        case Slot::Text:
            return arenaText(m_arena, loadRef(rec + l.offset));
    }
    return {};
}

bool RowStore::isNull(int index, int column) const {
    const unsigned char* rec = record(index);
    const Layout& l = m_layout[column];
    switch (l.slot) {
        case Slot::Key:
            return false;
        case Slot::Number:
            return std::isnan(loadDouble(rec + l.offset));
        case Slot::Text:
            return loadRef(rec + l.offset) == kNullText;
    }
    return true;
}

std::optional<double> RowStore::number(int index, int column) const {
    const unsigned char* rec = record(index);
    const Layout& l = m_layout[column];
    switch (l.slot) {
        case Slot::Key:
            return double(keyOf(rec));
        case Slot::Number: {
            const double d = loadDouble(rec + l.offset);
            if (std::isnan(d)) return std::nullopt;
            return d;
        }
        case Slot::Text: {
            auto v = NumberText::read(text(index, column));
            return v ? std::optional<double>(double(*v)) : std::nullopt;
        }
    }
    return std::nullopt;
}

void RowStore::writeValue(unsigned char* rec, int column, const CellValue& value) {
    const Layout& l = m_layout[column];
    switch (l.slot) {
        case Slot::Key:
            break;
        case Slot::Number: {
            const double d = value.isNull ? kNullNumber : value.number;
            std::memcpy(rec + l.offset, &d, sizeof d);
            break;
        }
        case Slot::Text: {
            const QByteArray utf8 = value.isNull ? QByteArray() : value.text.toUtf8();
            const std::uint32_t ref =
                value.isNull ? kNullText
                             : appendText(m_arena, utf8.constData(), std::size_t(utf8.size()));
            std::memcpy(rec + l.offset, &ref, sizeof ref);
            break;
        }
    }
}

void RowStore::write(int index, int column, const CellValue& value) {
    writeValue(record(index), column, value);
}

int RowStore::append(qint64 key, const std::vector<std::optional<CellValue>>& values) {
    const std::size_t physical = m_rows.size() / m_stride;
    unsigned char* rec = m_rows.tail(m_stride);
    std::memcpy(rec, &key, sizeof key);
    for (std::size_t c = 0; c < m_layout.size(); ++c)
        writeValue(rec, int(c), c < values.size() && values[c] ? *values[c] : CellValue{});
    m_rows.commit(m_stride);
    m_order.push_back(std::uint32_t(physical));
    return int(m_order.size()) - 1;
}

std::vector<unsigned char> RowStore::copy(int index) const {
    const unsigned char* rec = record(index);
    return std::vector<unsigned char>(rec, rec + m_stride);
}

void RowStore::restore(int index, const std::vector<unsigned char>& saved) {
    std::copy(saved.begin(), saved.end(), record(index));
}

std::uint32_t RowStore::remove(int index) {
    const std::uint32_t physical = m_order[index];
    m_order.erase(m_order.begin() + index);
    return physical;
}

void RowStore::insert(int index, std::uint32_t physical) {
    m_order.insert(m_order.begin() + index, physical);
}

RowStore::Order RowStore::removeAll(const std::vector<int>& sortedIndexes) {
    Order before = m_order;
    std::size_t kept = 0, next = 0;
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        if (next < sortedIndexes.size() && std::size_t(sortedIndexes[next]) == i) {
            ++next;
            continue;
        }
        m_order[kept++] = m_order[i];
    }
    m_order.resize(kept);
    return before;
}

std::size_t RowStore::bytes() const {
    return m_rows.capacity() + m_arena.capacity() + m_order.capacity() * sizeof(std::uint32_t);
}

}  // namespace store
