/*
 * Holds a query result in memory as fixed-size row records, with each segment's texts in a byte
 * arena beside them. layOut() gives every column a slot: the key (the rowid), a double in the
 * record (NaN for null), or a text found in the arena through a 32-bit offset stored right after
 * the key. read() fills one segment per part, the file engine's parts on their own threads, and
 * m_order maps each visible index to a physical record number that the segments' first numbers
 * resolve. Edits append texts and rewrite the offset, while remove, insert and removeAll only
 * reorder m_order, so a removed record can be put back. m_ascending records whether keys rise in
 * visible order, which lets indexOf halve the range.
 */
#include "RowStore.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "Failure.h"
#include "NumberText.h"
#include "StoreError.h"

namespace store {
namespace {

// A row's texts lie together in an arena: for each text column in order, a
// varint that is 0 for a null or the length in bytes plus one, then the UTF-8
// bytes as the engine hands them. The row record holds where they start. A
// load copies the bytes; only the texts painted, searched or handed on become
// QStrings.
constexpr std::uint32_t kTextsAt = sizeof(qint64);  // in a row record, after the key
// The offset of a row's texts is stored in 32 bits, so no row's texts may start past this point in
// the arena.
constexpr std::size_t kArenaLimit = 0xfffffff0u;
// The most bytes a varint of a 64-bit value takes: seven bits a byte, so ten bytes for 64 bits.
constexpr std::size_t kVarintMax = 10;
// Any NaN in a number slot therefore reads as null in isNull(), number() and text().
const double kNullNumber = std::numeric_limits<double>::quiet_NaN();

// Base-128, low seven bits first, the high bit set on every byte but the last; returns the bytes
// written. Example: 300 is written 0xAC 0x02 and returns 2.
std::size_t putVarint(unsigned char* d, std::uint64_t v) {
    std::size_t n = 0;
    for (;; v >>= 7) {
        if (v < 0x80) {
            d[n++] = static_cast<unsigned char>(v);
            return n;
        }
        d[n++] = static_cast<unsigned char>(v | 0x80);
    }
}

// The inverse of putVarint: reads bytes until one below 0x80 and leaves `p` just past them.
std::uint64_t getVarint(const unsigned char*& p) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *p++;
        v |= std::uint64_t(b & 0x7f) << shift;
        if (b < 0x80) return v;
    }
}

// The code of text number `ordinal` of the row whose texts start at `ref`;
// `p` is left on its bytes.
std::uint64_t findText(const GrowBuffer& arena, std::uint32_t ref, int ordinal,
                       const unsigned char*& p) {
    // Each code is skipped with the code-1 bytes it counts, none for a null (0) or an empty text
    // (1). Example: codes 3, 0 for "ab" and a null; ordinal 1 reads 3, skips two bytes, then
    // returns 0.
    p = arena.data() + ref;
    for (int k = 0;; ++k) {
        const std::uint64_t code = getVarint(p);
        if (k == ordinal) return code;
        if (code) p += code - 1;
    }
}

// A text to write: null, or UTF-8 bytes.
struct TextBytes {
    // Defaults to a null text of no bytes.
    const char* data = nullptr;
    std::size_t size = 0;
    bool null = true;
};

// Appends a row's texts, `textOf(ordinal)` giving each, and returns where
// they start. `textOf` is asked twice: before and after the arena grows.
template <typename TextOf>
std::uint32_t appendTexts(GrowBuffer& arena, int count, TextOf textOf) {
    // The returned offset is where this row's first varint goes.
    const std::size_t start = arena.size();
    if (start > kArenaLimit)
        throw Error(QStringLiteral("The result is too large to be held in memory"));
    std::size_t need = 0;
    // An upper bound: each text's bytes plus the longest varint. Only the bytes actually written
    // are committed afterwards.
    for (int k = 0; k < count; ++k) need += textOf(k).size + kVarintMax;
    // tail() may move the arena, so pointers into it that textOf handed out before this call could
    // be stale; the second loop asks again.
    unsigned char* d = arena.tail(need);
    std::size_t n = 0;
    for (int k = 0; k < count; ++k) {
        const TextBytes t = textOf(k);
        n += putVarint(d + n, t.null ? 0 : t.size + 1);
        if (t.size) std::memcpy(d + n, t.data, t.size);
        n += t.size;
    }
    arena.commit(n);
    return std::uint32_t(start);
}

// Records are not aligned for doubles. With texts, the offset takes bytes 8 to 11, so the first
// double sits at byte 12; memcpy reads it from any address.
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

// How one result column is read into a row record.
struct RowStore::Reader {
    // Slot::Text gives the column's ordinal among the texts, Slot::Number a byte offset in the
    // record, and Slot::Key 0.
    std::uint8_t slot;  // RowStore::Slot
    std::uint32_t offset;
    // When keyed, result column 0 is the rowid, so a definition's column is its index plus one.
    int column;    // of the result
    bool integer;  // an autonumber without a row key
};

namespace {

// The file engine's statement as readPart() steps it.
struct FileCursor {
    sqlite3_stmt* st;
    // Kept from the last step so that finish() can tell the end of the rows from an error.
    int rc = SQLITE_ROW;
    bool next() { return (rc = sqlite3_step(st)) == SQLITE_ROW; }
    void finish() const {
        if (rc != SQLITE_DONE) throw Error(engineFailure(sqlite3_db_handle(st)));
    }
    qint64 integer(int c) const { return sqlite3_column_int64(st, c); }
    double number(int c, bool integer) const {
        double d = integer ? double(sqlite3_column_int64(st, c)) : sqlite3_column_double(st, c);
        // The engine gives 0 for a null, so the type is asked only when the value is zero.
        if (d == 0 && sqlite3_column_type(st, c) == SQLITE_NULL) d = kNullNumber;
        return d;
    }
    const char* text(int c, std::size_t& size) const {
        // The engine hands no text for a null (nor when out of memory,
        // which its error code tells).
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        // A null yields a null pointer and leaves `size` at 0.
        if (t)
            size = std::size_t(sqlite3_column_bytes(st, c));
        else if (sqlite3_column_type(st, c) != SQLITE_NULL)
            throw Error(engineFailure(sqlite3_db_handle(st)));
        return t;
    }
};

// Another engine's rows.
struct SourceCursor {
    RowSource& source;
    bool next() { return source.next(); }
    void finish() const {}
    qint64 integer(int c) const { return source.integer(c); }
    double number(int c, bool integer) const {
        const double d = source.number(c);
        // An integer column is read whole through integer(); a null keeps its NaN.
        return integer && !std::isnan(d) ? double(source.integer(c)) : d;
    }
    const char* text(int c, std::size_t& size) const { return source.text(c, size); }
};

}  // namespace

// Reads every row of `cursor` into `rows` and `arena`, which are empty; the row
// keys are the rowid column, or the positions from 0 when not `keyed`.
// Returns the number of rows.
// The keys a part read: whether each is above the one before, and the last.
struct PartKeys {
    // A part's keys ascend only when each one is strictly above the one before; an equal key
    // clears the flag.
    bool ascending = true;
    qint64 first = 0, last = 0;
};

// Reads every row of `cursor` into `rows` and `arena`, which are empty. The row keys are the rowid
// column, or the positions from 0 when not `keyed`. Returns the number of rows.
template <typename Cursor>
static std::uint32_t readPart(Cursor cursor, const std::vector<RowStore::Reader>& readers,
                              std::size_t stride, bool keyed, bool texts, GrowBuffer& rows,
                              GrowBuffer& arena, PartKeys& keys) {
    // These equal Slot::Key and Slot::Number; read() checks this with a static_assert.
    constexpr std::uint8_t kKey = 0, kNumber = 1;
    qint64 position = 0;
    while (cursor.next()) {
        // Physical row numbers are held in 32 bits, so the count of a part stops below 0xffffffff.
        if (position == 0xffffffffLL)
            throw Error(QStringLiteral("The result is too large to be held in memory"));
        unsigned char* rec = rows.tail(stride);
        const qint64 key = keyed ? cursor.integer(0) : position;
        if (position == 0)
            keys.first = key;
        else if (key <= keys.last)
            keys.ascending = false;
        keys.last = key;
        ++position;
        std::memcpy(rec, &key, sizeof key);
        // The row's texts begin here; the reference is stored only once they are all written.
        const std::size_t start = arena.size();
        if (start > kArenaLimit)
            throw Error(QStringLiteral("The result is too large to be held in memory"));
        for (const RowStore::Reader& r : readers) {
            if (r.slot == kKey) continue;
            if (r.slot == kNumber) {
                const double d = cursor.number(r.column, r.integer);
                std::memcpy(rec + r.offset, &d, sizeof d);
                continue;
            }
            std::size_t size = 0;
            const char* t = cursor.text(r.column, size);
            unsigned char* d = arena.tail(size + kVarintMax);
            const std::size_t n = putVarint(d, t ? size + 1 : 0);
            if (size) std::memcpy(d + n, t, size);
            arena.commit(n + size);
        }
        // The record has room for the text offset only when some column is a text.
        if (texts) {
            const std::uint32_t ref = std::uint32_t(start);
            std::memcpy(rec + kTextsAt, &ref, sizeof ref);
        }
        // The record counts only once it is complete, so a throw in the middle of a row adds no
        // half-filled record.
        rows.commit(stride);
    }
    cursor.finish();
    rows.trim();
    arena.trim();
    return std::uint32_t(position);
}

// Example with keyed columns AutoNumber, Text, Double, Text: the key takes slot Key; the first
// text is ordinal 0, read from result column 2; the double sits at offset 12 and makes the stride
// 20; the second text is ordinal 1, from column 4. The result is m_texts of 2.
std::vector<RowStore::Reader> RowStore::layOut(const std::vector<ColumnDef>& columns, bool keyed) {
    const int first = keyed ? 1 : 0;
    RowStore& out = *this;
    std::vector<Reader> readers;
    const bool texts = std::any_of(columns.begin(), columns.end(), [](const ColumnDef& def) {
        return def.type == ColumnType::Text;
    });
    std::size_t stride = kTextsAt + (texts ? sizeof(std::uint32_t) : 0);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const ColumnDef& def = columns[c];
        // A text's offset is its number among the text columns.
        Reader r{std::uint8_t(Slot::Text), std::uint32_t(out.m_texts), int(c) + first, false};
        if (def.type == ColumnType::AutoNumber && keyed) {
            r.slot = std::uint8_t(Slot::Key);
            r.offset = 0;
        } else if (def.type == ColumnType::Text) {
            ++out.m_texts;
        } else {
            r.slot = std::uint8_t(Slot::Number);
            // An autonumber without a row key is stored as a double, read as a whole number.
            r.integer = def.type == ColumnType::AutoNumber;
            r.offset = std::uint32_t(stride);
            stride += sizeof(double);
        }
        out.m_layout.push_back({Slot(r.slot), r.integer, r.offset});
        readers.push_back(r);
    }
    out.m_stride = stride;
    return readers;
}

// Reuses the segment and order buffers of `spare` after rewinding them, so a reload can keep the
// memory of the previous result.
RowStore RowStore::read(RowSource& source, const std::vector<ColumnDef>& columns, bool keyed,
                        RowStore spare) {
    RowStore out;
    const std::vector<Reader> readers = out.layOut(columns, keyed);
    out.m_segments = std::move(spare.m_segments);
    out.m_segments.resize(1);
    Segment& segment = out.m_segments[0];
    segment.rows.rewind();
    segment.arena.rewind();
    segment.first = 0;
    out.m_order = std::move(spare.m_order);
    PartKeys keys;
    const std::uint32_t count = readPart(SourceCursor{source}, readers, out.m_stride, keyed,
                                         out.m_texts > 0, segment.rows, segment.arena, keys);
    out.m_ascending = keys.ascending;
    out.m_order.resize(count);
    // A buffer kept from a larger result is released once it holds more than twice what is needed.
    if (out.m_order.capacity() > 2 * out.m_order.size()) out.m_order.shrink_to_fit();
    std::iota(out.m_order.begin(), out.m_order.end(), 0u);
    return out;
}

RowStore RowStore::read(const std::vector<sqlite3_stmt*>& parts,
                        const std::vector<ColumnDef>& columns, bool keyed, RowStore spare) {
    static_assert(std::uint8_t(Slot::Key) == 0 && std::uint8_t(Slot::Number) == 1);
    // Positions restart at 0 in every part, so unkeyed rows in more than one part would have
    // duplicate keys.
    if (parts.empty() || (!keyed && parts.size() > 1))
        throw Error(QStringLiteral("Unkeyed rows are read in one part"));
    RowStore out;
    const std::vector<Reader> readers = out.layOut(columns, keyed);
    const std::size_t stride = out.m_stride;
    const bool texts = out.m_texts > 0;

    out.m_segments = std::move(spare.m_segments);
    out.m_segments.resize(parts.size());
    for (Segment& segment : out.m_segments) {
        segment.rows.rewind();
        segment.arena.rewind();
    }
    out.m_order = std::move(spare.m_order);

    std::vector<std::uint32_t> counts(parts.size(), 0);
    std::vector<PartKeys> keys(parts.size());
    std::vector<std::exception_ptr> failures(parts.size());
    auto readOne = [&](std::size_t i) {
        try {
            // Filled as locals: the segments share cache lines, and the
            // threads would fight over them at every row.
            Segment& segment = out.m_segments[i];
            GrowBuffer rows = std::move(segment.rows), arena = std::move(segment.arena);
            counts[i] =
                readPart(FileCursor{parts[i]}, readers, stride, keyed, texts, rows, arena, keys[i]);
            segment.rows = std::move(rows);
            segment.arena = std::move(arena);
        } catch (...) {
            // Kept per part and rethrown only after every thread has joined; a std::thread still
            // joinable when destroyed would end the program.
            failures[i] = std::current_exception();
        }
    };
    // A thread that cannot start (a limit on threads or memory) leaves its
    // part to this one.
    std::vector<std::thread> threads;
    std::vector<std::size_t> here;
    threads.reserve(parts.size());
    here.reserve(parts.size());
    // Part 0 is always read on the calling thread, so it starts at 1.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        try {
            threads.emplace_back(readOne, i);
        } catch (const std::system_error&) {
            here.push_back(i);
        } catch (const std::bad_alloc&) {
            here.push_back(i);
        }
    }
    readOne(0);
    for (std::size_t i : here) readOne(i);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);

    out.m_ascending = true;
    std::optional<qint64> last;
    // The whole result ascends when every non-empty part ascends and each one's first key is above
    // the last key of the non-empty part before it.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (counts[i] == 0) continue;
        if (!keys[i].ascending || (last && keys[i].first <= *last)) out.m_ascending = false;
        last = keys[i].last;
    }
    std::uint64_t total = 0;
    // `first` is the physical number of a segment's first row. Counts 3, 0, 5 give firsts 0, 3, 3.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out.m_segments[i].first = std::uint32_t(total);
        total += counts[i];
        if (total >= 0xffffffffULL)
            throw Error(QStringLiteral("The result is too large to be held in memory"));
    }
    out.m_order.resize(std::size_t(total));
    if (out.m_order.capacity() > 2 * out.m_order.size()) out.m_order.shrink_to_fit();
    std::iota(out.m_order.begin(), out.m_order.end(), 0u);
    return out;
}

RowStore::Located<const unsigned char, const GrowBuffer> RowStore::locate(int index) const {
    return locatePhysical(m_order[index]);
}

RowStore::Located<const unsigned char, const GrowBuffer> RowStore::locatePhysical(
    std::uint32_t physical) const {
    // Searches back from the last segment for the first one starting at or below `physical`; an
    // empty segment shares its first with the next one and is passed over. With firsts 0, 3, 3,
    // physical 4 is row 1 of segment 2.
    std::size_t s = m_segments.size() - 1;
    while (s > 0 && physical < m_segments[s].first) --s;
    const Segment& segment = m_segments[s];
    return {segment.rows.data() + std::size_t(physical - segment.first) * m_stride, &segment.arena};
}

RowStore::Located<unsigned char, GrowBuffer> RowStore::locate(int index) {
    // One lookup for both: the const one, with constness taken back off.
    const auto at = std::as_const(*this).locate(index);
    return {const_cast<unsigned char*>(at.record), const_cast<GrowBuffer*>(at.arena)};
}

RowStore::Segment& RowStore::lastSegment() {
    // A store with no segments gets one, so append() always has somewhere to write.
    if (m_segments.empty()) m_segments.emplace_back();
    return m_segments.back();
}

qint64 RowStore::key(int index) const {
    return keyOf(locate(index).record);
}

int RowStore::indexOf(qint64 key) const {
    // Valid only while m_ascending holds; otherwise every visible row is compared.
    if (m_ascending) {
        // The visible rows in ascending key order: halve the range.
        const auto at = std::lower_bound(m_order.begin(), m_order.end(), key,
                                         [this](std::uint32_t physical, qint64 wanted) {
                                             return keyOf(locatePhysical(physical).record) < wanted;
                                         });
        if (at == m_order.end() || keyOf(locatePhysical(*at).record) != key) return -1;
        return int(at - m_order.begin());
    }
    for (std::size_t i = 0; i < m_order.size(); ++i)
        if (keyOf(locate(int(i)).record) == key) return int(i);
    return -1;
}

QString RowStore::text(int index, int column) const {
    const auto [rec, arena] = locate(index);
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
        case Slot::Text: {
            const unsigned char* p;
            const std::uint64_t code = findText(*arena, loadRef(rec + kTextsAt), int(l.offset), p);
            // A null and an empty text both give an empty QString; isNull() tells them apart.
            if (code <= 1) return {};
            return QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(code - 1));
        }
    }
    return {};
}

std::optional<std::string_view> RowStore::utf8(int index, int column) const {
    const Layout& l = m_layout[column];
    if (l.slot != Slot::Text) return std::nullopt;
    const auto [rec, arena] = locate(index);
    const unsigned char* p;
    const std::uint64_t code = findText(*arena, loadRef(rec + kTextsAt), int(l.offset), p);
    // A column that is not a text gives nothing; a null and an empty text give an empty view.
    if (code <= 1) return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(p), std::size_t(code - 1));
}

bool RowStore::isNull(int index, int column) const {
    const auto [rec, arena] = locate(index);
    const Layout& l = m_layout[column];
    switch (l.slot) {
        case Slot::Key:
            return false;
        case Slot::Number:
            return std::isnan(loadDouble(rec + l.offset));
        case Slot::Text: {
            const unsigned char* p;
            return findText(*arena, loadRef(rec + kTextsAt), int(l.offset), p) == 0;
        }
    }
    return true;
}

std::optional<double> RowStore::number(int index, int column) const {
    const unsigned char* rec = locate(index).record;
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
            // A text column is read as a number through NumberText::read; a text that is not a
            // number gives nothing.
            auto v = NumberText::read(text(index, column));
            return v ? std::optional<double>(double(*v)) : std::nullopt;
        }
    }
    return std::nullopt;
}

void RowStore::writeValue(Located<unsigned char, GrowBuffer> at, int column,
                          const CellValue& value) {
    unsigned char* rec = at.record;
    const Layout& l = m_layout[column];
    switch (l.slot) {
        case Slot::Key:
            // The key is the row's identity and is never written through a cell.
            break;
        case Slot::Number: {
            const double d = value.isNull ? kNullNumber : value.number;
            std::memcpy(rec + l.offset, &d, sizeof d);
            break;
        }
        case Slot::Text: {
            // The row's texts are written anew with this one changed; the
            // others are found by their offsets, which stay valid while the
            // arena grows.
            const QByteArray utf8 = value.isNull ? QByteArray() : value.text.toUtf8();
            GrowBuffer& arena = *at.arena;
            struct Old {
                std::size_t at;
                std::uint64_t code;
            };
            std::vector<Old> old;
            // Offsets, not pointers, are kept because appendTexts() may move the arena.
            const unsigned char* p = arena.data() + loadRef(rec + kTextsAt);
            for (int k = 0; k < m_texts; ++k) {
                const std::uint64_t code = getVarint(p);
                old.push_back({std::size_t(p - arena.data()), code});
                if (code) p += code - 1;
            }
            // The same text again (a row handed back by the server) leaves
            // the row as it is, rather than its texts copied once more.
            const Old& mine = old[std::size_t(l.offset)];
            if (value.isNull ? mine.code == 0
                             : mine.code == std::uint64_t(utf8.size()) + 1 &&
                                   std::memcmp(arena.data() + mine.at, utf8.constData(),
                                               std::size_t(utf8.size())) == 0)
                break;
            // The row's previous texts stay in the arena unused; bytes() still counts them.
            const std::uint32_t ref = appendTexts(arena, m_texts, [&](int k) {
                if (k == int(l.offset))
                    return TextBytes{utf8.constData(), std::size_t(utf8.size()), value.isNull};
                const Old& o = old[k];
                return TextBytes{reinterpret_cast<const char*>(arena.data() + o.at),
                                 o.code ? o.code - 1 : 0, o.code == 0};
            });
            std::memcpy(rec + kTextsAt, &ref, sizeof ref);
            break;
        }
    }
}

void RowStore::write(int index, int column, const CellValue& value) {
    writeValue(locate(index), column, value);
}

int RowStore::append(qint64 key, const std::vector<std::optional<CellValue>>& values) {
    Segment& segment = lastSegment();
    // Rows are appended only to the last segment, whose range runs to the end of the physical
    // numbers.
    const std::size_t physical = segment.first + segment.rows.size() / m_stride;
    if (physical >= 0xffffffffu)
        throw Error(QStringLiteral("The result is too large to be held in memory"));
    unsigned char* rec = segment.rows.tail(m_stride);
    std::memcpy(rec, &key, sizeof key);
    std::vector<QByteArray> texts(static_cast<std::size_t>(m_texts));
    std::vector<bool> nulls(std::size_t(m_texts), true);
    for (std::size_t c = 0; c < m_layout.size(); ++c) {
        // A missing or empty entry becomes a default CellValue.
        const CellValue value = c < values.size() && values[c] ? *values[c] : CellValue{};
        if (m_layout[c].slot == Slot::Text) {
            nulls[m_layout[c].offset] = value.isNull;
            if (!value.isNull) texts[m_layout[c].offset] = value.text.toUtf8();
        } else {
            // Only numbers go through writeValue here: a text write would read the text offset,
            // which this record does not have yet.
            writeValue({rec, &segment.arena}, int(c), value);
        }
    }
    if (m_texts) {
        const std::uint32_t ref = appendTexts(segment.arena, m_texts, [&](int k) {
            return TextBytes{texts[k].constData(), std::size_t(texts[k].size()), bool(nulls[k])};
        });
        std::memcpy(rec + kTextsAt, &ref, sizeof ref);
    }
    segment.rows.commit(m_stride);
    // Compared with the last visible key, which for an ascending order is the highest.
    if (!m_order.empty() && key <= this->key(int(m_order.size()) - 1)) m_ascending = false;
    m_order.push_back(std::uint32_t(physical));
    return int(m_order.size()) - 1;
}

// Only the fixed record is copied, its text offset included. Edits append texts rather than
// overwrite them, so restore() brings the old texts back with the offset.
std::vector<unsigned char> RowStore::copy(int index) const {
    const unsigned char* rec = locate(index).record;
    return std::vector<unsigned char>(rec, rec + m_stride);
}

void RowStore::restore(int index, const std::vector<unsigned char>& saved) {
    std::copy(saved.begin(), saved.end(), locate(index).record);
}

// The record stays where it is; the physical number returned lets insert() put it back.
std::uint32_t RowStore::remove(int index) {
    const std::uint32_t physical = m_order[index];
    m_order.erase(m_order.begin() + index);
    return physical;
}

void RowStore::insert(int index, std::uint32_t physical) {
    m_order.insert(m_order.begin() + index, physical);
    const qint64 k = key(index);
    // Only the new neighbours are checked, since the rest of the order is unchanged.
    if ((index > 0 && key(index - 1) >= k) ||
        (index + 1 < int(m_order.size()) && key(index + 1) <= k))
        m_ascending = false;
}

// `sortedIndexes` must be ascending; the indexes are matched against it in a single pass. Returns
// the previous order so that it can be restored.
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
    // Capacities rather than sizes, so memory reserved and not used is counted too.
    std::size_t total = m_order.capacity() * sizeof(std::uint32_t);
    for (const Segment& segment : m_segments)
        total += segment.rows.capacity() + segment.arena.capacity();
    return total;
}

}  // namespace store
