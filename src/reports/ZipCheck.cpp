/*
 * Reads a finished zip file back and judges whether it is sound. findDirectory locates the end
 * record, and the zip64 records when its fields hold overflow markers. readDirectory parses the
 * central directory into Entry values. check then confirms that every required name is present and
 * passes each entry to checkEntry, which matches the local header against the directory, then
 * copies or inflates the data and compares its size and CRC-32; an XML part must also end with its
 * root's closing tag. Any failure throws Broken, which only check catches and turns into the
 * Verdict's fault text.
 */
#include "ZipCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

namespace reports {
namespace {

// The internal failure, carrying the English cause; it never leaves check, which turns it into
// Verdict::fault.
struct Broken {
    QString what;
};

// Zip numbers are little-endian: bytes 0x50 0x4b give 0x4b50, and u32 and u64 are built from two
// halves in the same way.
quint16 u16(const unsigned char* p) {
    return quint16(p[0] | p[1] << 8);
}
quint32 u32(const unsigned char* p) {
    return quint32(u16(p)) | quint32(u16(p + 2)) << 16;
}
quint64 u64(const unsigned char* p) {
    return quint64(u32(p)) | quint64(u32(p + 4)) << 32;
}

// Owns a read-only descriptor, closed once because copying is deleted; the size is taken once at
// open, and reads are positional pread calls, so no seek position is shared between callers.
class Reader {
public:
    explicit Reader(const QString& path) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) throw Broken{QStringLiteral("cannot open: %1").arg(errno)};
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) throw Broken{QStringLiteral("cannot stat")};
        m_size = st.st_size;
    }
    ~Reader() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    quint64 size() const { return m_size; }

    // The bound is written as n > size - offset so that offset + n cannot overflow. Short reads
    // continue the loop, EINTR retries, and a zero-byte read before n is met counts as an error.
    void read(quint64 offset, void* out, std::size_t n) const {
        if (offset > m_size || n > m_size - offset)
            throw Broken{QStringLiteral("a record lies past the end of the file")};
        auto* p = static_cast<char*>(out);
        while (n > 0) {
            const ssize_t got = ::pread(m_fd, p, n, off_t(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) throw Broken{QStringLiteral("read error")};
            p += got;
            offset += quint64(got);
            n -= std::size_t(got);
        }
    }

private:
    int m_fd = -1;
    quint64 m_size = 0;
};

// One central-directory record; packed is the compressed size, size the inflated size.
struct Entry {
    QByteArray name;
    quint16 method = 0;
    quint32 crc = 0;
    quint64 packed = 0;
    quint64 size = 0;
    quint64 localOffset = 0;
};

struct Directory {
    quint64 entries = 0;
    quint64 size = 0;
    quint64 offset = 0;
};

// The end record is 22 bytes followed by a comment whose length is at its offset 20. The scan runs
// backward and accepts a signature only if record plus comment end exactly at the file's end; with
// no comment, the match is at i = tail - 22.
Directory findDirectory(const Reader& file) {
    // The end record sits in the last 22 bytes plus a comment of up to 64 KB.
    const quint64 tail = std::min<quint64>(file.size(), 22 + 65535);
    if (tail < 22) throw Broken{QStringLiteral("too short for a zip file")};
    std::vector<unsigned char> buf(tail);
    file.read(file.size() - tail, buf.data(), tail);
    qint64 at = -1;
    for (qint64 i = qint64(tail) - 22; i >= 0; --i)
        if (u32(&buf[i]) == 0x06054b50 && quint64(i) + 22 + u16(&buf[i + 20]) == tail) {
            at = i;
            break;
        }
    if (at < 0) throw Broken{QStringLiteral("no end of central directory record")};
    const unsigned char* end = &buf[at];
    // Entry count at offset 10, directory size at 12, directory offset at 16; the disk numbers at
    // 4 and 6 must both be 0.
    Directory d{u16(end + 10), u32(end + 12), u32(end + 16)};
    if (u16(end + 4) != 0 || u16(end + 6) != 0)
        throw Broken{QStringLiteral("a zip file split over several disks")};
    // These all-ones values are markers: the real values sit in the zip64 end record. Its position
    // is found at offset 8 of the 20-byte locator just before the end record, and its count, size
    // and offset are at 32, 40 and 48.
    if (d.entries == 0xffff || d.size == 0xffffffff || d.offset == 0xffffffff) {
        const quint64 endAt = file.size() - tail + quint64(at);
        if (endAt < 20) throw Broken{QStringLiteral("no zip64 locator")};
        unsigned char locator[20];
        file.read(endAt - 20, locator, sizeof locator);
        if (u32(locator) != 0x07064b50) throw Broken{QStringLiteral("no zip64 locator")};
        unsigned char record[56];
        file.read(u64(locator + 8), record, sizeof record);
        if (u32(record) != 0x06064b50) throw Broken{QStringLiteral("no zip64 end record")};
        d = Directory{u64(record + 32), u64(record + 40), u64(record + 48)};
    }
    // Written as a subtraction so that a huge offset cannot wrap the sum.
    if (d.offset > file.size() || d.size > file.size() - d.offset)
        throw Broken{QStringLiteral("the central directory lies past the end of the file")};
    return d;
}

// Loads the whole directory and walks d.entries headers, each 46 fixed bytes followed by name,
// extra and comment. Every header is bounds-checked before use, and the walk must use up exactly
// d.size bytes.
std::vector<Entry> readDirectory(const Reader& file, const Directory& d) {
    std::vector<unsigned char> buf(d.size);
    file.read(d.offset, buf.data(), buf.size());
    std::vector<Entry> entries;
    std::size_t at = 0;
    for (quint64 i = 0; i < d.entries; ++i) {
        if (at + 46 > buf.size() || u32(&buf[at]) != 0x02014b50)
            throw Broken{QStringLiteral("central directory entry %1 is damaged").arg(i)};
        const unsigned char* h = &buf[at];
        const std::size_t nameLength = u16(h + 28), extraLength = u16(h + 30),
                          commentLength = u16(h + 32);
        if (at + 46 + nameLength + extraLength + commentLength > buf.size())
            throw Broken{QStringLiteral("central directory entry %1 is damaged").arg(i)};
        Entry e;
        e.name = QByteArray(reinterpret_cast<const char*>(h + 46), qsizetype(nameLength));
        e.method = u16(h + 10);
        e.crc = u32(h + 16);
        e.packed = u32(h + 20);
        e.size = u32(h + 24);
        e.localOffset = u32(h + 42);
        // Sizes and offset that do not fit 32 bits are in the zip64 field,
        // in this order, only those that overflowed.
        const unsigned char* extra = h + 46 + nameLength;
        // Extra blocks are id/length pairs; a block that overruns the extra area ends the walk
        // instead of throwing, and only the 0x0001 block is read.
        for (std::size_t x = 0; x + 4 <= extraLength;) {
            const quint16 id = u16(extra + x), length = u16(extra + x + 2);
            if (x + 4 + length > extraLength) break;
            if (id == 0x0001) {
                const unsigned char* v = extra + x + 4;
                const unsigned char* vEnd = v + length;
                // Consumes the next 8 bytes only for a field that held 0xffffffff, so the calls
                // must keep the order size, packed, offset.
                auto take = [&](quint64& field) {
                    if (field != 0xffffffff) return;
                    if (v + 8 > vEnd) throw Broken{QStringLiteral("damaged zip64 field")};
                    field = u64(v);
                    v += 8;
                };
                take(e.size);
                take(e.packed);
                take(e.localOffset);
            }
            x += 4 + length;
        }
        entries.push_back(e);
        at += 46 + nameLength + extraLength + commentLength;
    }
    if (at != buf.size()) throw Broken{QStringLiteral("the central directory has extra bytes")};
    return entries;
}

bool isXml(const QByteArray& name) {
    return name.endsWith(".xml") || name.endsWith(".rels");
}

// The root element's name, from the first bytes of an XML part.
QByteArray rootName(const QByteArray& head) {
    // Skips "<?" and "<!" markup; the name runs to whitespace, '/' or '>', so "<?xml ?><worksheet
    // xmlns=…" gives "worksheet". It is empty when no element starts in head.
    qsizetype at = 0;
    while ((at = head.indexOf('<', at)) >= 0) {
        if (at + 1 < head.size() && head[at + 1] != '?' && head[at + 1] != '!') {
            qsizetype end = at + 1;
            while (end < head.size() && !QByteArrayView(" \t\r\n/>").contains(head[end])) ++end;
            return head.mid(at + 1, end - at - 1);
        }
        ++at;
    }
    return {};
}

// Also accepts a lone self-closing root: "<?xml ?><Types/>" ends with "/>" and holds two '<'.
bool endsAsXml(const QByteArray& head, QByteArray tail) {
    const QByteArray root = rootName(head);
    if (root.isEmpty()) return false;
    tail = tail.trimmed();
    return tail.endsWith("</" + root + '>') || (tail.endsWith("/>") && tail.count('<') <= 2);
}

// Negative window bits make zlib read raw deflate data with no zlib header, the form method 8
// stores; inflateEnd runs on every exit path, throws included.
class Inflater {
public:
    Inflater() {
        if (inflateInit2(&m_z, -MAX_WBITS) != Z_OK) throw Broken{QStringLiteral("zlib")};
    }
    ~Inflater() { inflateEnd(&m_z); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* operator->() { return &m_z; }
    z_stream* get() { return &m_z; }

private:
    z_stream m_z{};
};

// Inflates one entry; false when stopped.
bool checkEntry(const Reader& file, const Entry& e, qint64& done, qint64 total,
                const ZipCheck::Progress& progress) {
    // The local header must carry the signature, the directory's method at offset 8 and the same
    // name. The data then starts after 30 bytes plus the name length (offset 26) and extra length
    // (offset 28); the local sizes and CRC are never consulted.
    const QString name = QString::fromUtf8(e.name);
    unsigned char local[30];
    file.read(e.localOffset, local, sizeof local);
    if (u32(local) != 0x04034b50 || u16(local + 8) != e.method)
        throw Broken{QStringLiteral("the local header of %1 is damaged").arg(name)};
    QByteArray localName(u16(local + 26), Qt::Uninitialized);
    file.read(e.localOffset + 30, localName.data(), std::size_t(localName.size()));
    if (localName != e.name)
        throw Broken{QStringLiteral("the local header of %1 is damaged").arg(name)};
    quint64 in = e.localOffset + 30 + u16(local + 26) + u16(local + 28);
    // Only stored (0) and deflate (8) are known, and a stored entry's packed and inflated sizes
    // must be equal.
    if (e.method != 0 && e.method != 8)
        throw Broken{QStringLiteral("%1 has an unknown compression method").arg(name)};
    if (e.method == 0 && e.packed != e.size)
        throw Broken{QStringLiteral("%1 is damaged").arg(name)};

    // For XML, head gathers the opening bytes (appends stop once it reaches 512) and tail keeps
    // the last 512, which is all endsAsXml needs.
    const bool xml = isXml(e.name);
    QByteArray head, tail;
    uLong crc = crc32(0, nullptr, 0);
    quint64 produced = 0, left = e.packed;
    std::vector<unsigned char> packed(1 << 18), plain(1 << 20);
    Inflater z;
    // An empty stored entry is complete before any read. An empty deflated entry still needs its
    // stream, so packed 0 ends as "cut short".
    bool ended = e.method == 0 && e.size == 0;
    auto take = [&](const unsigned char* p, std::size_t n) {
        crc = crc32(crc, p, uInt(n));
        produced += n;
        if (xml) {
            if (head.size() < 512)
                head.append(reinterpret_cast<const char*>(p),
                            qsizetype(std::min<std::size_t>(n, 512)));
            tail.append(reinterpret_cast<const char*>(p) + (n > 512 ? n - 512 : 0),
                        qsizetype(std::min<std::size_t>(n, 512)));
            if (tail.size() > 512) tail.remove(0, tail.size() - 512);
        }
    };
    // done advances by compressed bytes, matching a total that sums packed sizes.
    while (left > 0 && !ended) {
        const std::size_t n = std::size_t(std::min<quint64>(left, packed.size()));
        file.read(in, packed.data(), n);
        in += n;
        left -= n;
        done += qint64(n);
        if (e.method == 0) {
            take(packed.data(), n);
            ended = left == 0;
        } else {
            z->next_in = packed.data();
            z->avail_in = uInt(n);
            // One input chunk can yield more than 1 MiB, so output is drained repeatedly.
            // Z_BUF_ERROR with output space left means zlib needs more input, so the next chunk is
            // read.
            while (z->avail_in > 0 && !ended) {
                z->next_out = plain.data();
                z->avail_out = uInt(plain.size());
                const int r = inflate(z.get(), Z_NO_FLUSH);
                if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                    throw Broken{QStringLiteral("%1 does not inflate").arg(name)};
                take(plain.data(), plain.size() - z->avail_out);
                ended = r == Z_STREAM_END;
                if (r == Z_BUF_ERROR && z->avail_out != 0) break;
            }
            // What is left of the input once the stream ended.
            if (ended && (left > 0 || z->avail_in > 0))
                throw Broken{QStringLiteral("%1 has bytes after its end").arg(name)};
        }
        // Progress is offered once per chunk of up to 256 KiB.
        if (progress && !progress(done, total)) return false;
    }
    // Only a finished stream whose output matches the directory's size and CRC-32 passes.
    if (!ended) throw Broken{QStringLiteral("%1 is cut short").arg(name)};
    if (produced != e.size || quint32(crc) != e.crc)
        throw Broken{QStringLiteral("%1 does not match its size or checksum").arg(name)};
    if (xml && !endsAsXml(head, tail)) throw Broken{QStringLiteral("%1 is cut short").arg(name)};
    return true;
}

}  // namespace

// Names are compared as exact UTF-8 bytes. A stop returns stopped with no fault, success returns
// an empty Verdict, and any Broken becomes the fault line.
ZipCheck::Verdict ZipCheck::check(const QString& path, const QStringList& required,
                                  const Progress& progress) {
    try {
        const Reader file(path);
        const std::vector<Entry> entries = readDirectory(file, findDirectory(file));
        for (const QString& name : required)
            if (std::none_of(entries.begin(), entries.end(),
                             [&](const Entry& e) { return e.name == name.toUtf8(); }))
                throw Broken{QStringLiteral("%1 is missing").arg(name)};
        qint64 total = 0, done = 0;
        for (const Entry& e : entries) total += qint64(e.packed);
        for (const Entry& e : entries)
            if (!checkEntry(file, e, done, total, progress)) return {true, {}};
        return {};
    } catch (const Broken& b) {
        return {false, QStringLiteral("the written file does not read back: ") + b.what};
    }
}

}  // namespace reports
