// What the benches share: the clock, the figures, the bare engine they are
// measured against, and the shop-sized database that lantong_bench builds.
#pragma once

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"

namespace bench {

using store::Connection;
using store::Dataset;
using store::Statement;
namespace Tables = store::Tables;

// Resident memory of this process in MiB (VmRSS).
inline double residentMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

inline double seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double best(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// "best 0.123 s  median 0.130 s" of a series of timings in seconds.
inline QString timings(const std::vector<double>& v) {
    return QStringLiteral("best %1 s  median %2 s")
        .arg(best(v), 0, 'f', 3)
        .arg(median(v), 0, 'f', 3);
}
// The same in milliseconds, for what takes less than one.
inline QString millisecondTimings(const std::vector<double>& v) {
    return QStringLiteral("best %1 ms  median %2 ms")
        .arg(best(v) * 1000, 0, 'f', 2)
        .arg(median(v) * 1000, 0, 'f', 2);
}

inline void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw store::Error(QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                        QString::fromUtf8(sqlite3_errmsg(db))));
}

inline void bindText(sqlite3_stmt* st, int i, const QString& s) {
    sqlite3_bind_text16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
}

// A connection of the bare engine to the file, keyed as the program's are.
// The key is derived at the first read.
inline sqlite3* openKeyed(const QString& path, int extraFlags = 0) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | extraFlags,
                          nullptr),
          db, "open");
    const std::string key = "PRAGMA key = '" + Connection::databasePassword().toStdString() + "'";
    check(sqlite3_exec(db, key.c_str(), nullptr, nullptr, nullptr), db, "key");
    check(sqlite3_exec(db, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr), db,
          "page size");
    return db;
}

// The open flags of the program's own connections.
constexpr int kOurOpenFlags = SQLITE_OPEN_NOMUTEX;

// The bare engine: one connection kept open with the program's flags, every
// column of the statement read by its declared type (texts as the UTF-8 the
// file holds, no conversion), nothing kept.
struct PlainLoop {
    sqlite3* db = nullptr;
    std::size_t sink = 0;

    explicit PlainLoop(const QString& path, int extraFlags = kOurOpenFlags)
        : db(openKeyed(path, extraFlags)) {}
    ~PlainLoop() { sqlite3_close(db); }
    PlainLoop(const PlainLoop&) = delete;
    PlainLoop& operator=(const PlainLoop&) = delete;

    std::size_t run(const Statement& st) {
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare16_v2(db, st.sql().utf16(), -1, &stmt, nullptr), db, "prepare");
        for (int i = 0; i < st.parameters().size(); ++i) bindText(stmt, i + 1, st.parameters()[i]);
        const std::size_t rows = drain(db, stmt, st, sink);
        sqlite3_finalize(stmt);
        return rows;
    }

    // The same rows read as the program reads a large result: split at the
    // middle rowid, the lower part through this handle, the upper one through
    // `second` on a thread of its own at the same time. A statement that
    // cannot be split, or a small table, is read in one pass.
    std::size_t runSplit(const Statement& st, PlainLoop& second) {
        const QString lower = st.partSql(false);
        if (lower.isEmpty()) return run(st);
        sqlite3_stmt* range = nullptr;
        check(sqlite3_prepare16_v2(db, Statement::rowidRangeSql(st.tableName()).utf16(), -1, &range,
                                   nullptr),
              db, "prepare");
        check(sqlite3_step(range), db, "step");
        const qint64 low = sqlite3_column_int64(range, 0), high = sqlite3_column_int64(range, 1);
        sqlite3_finalize(range);
        if (high / 2 - low / 2 < 25000) return run(st);
        const qint64 middle = low / 2 + high / 2;
        const auto prepared = [&](sqlite3* handle, const QString& sql) {
            sqlite3_stmt* stmt = nullptr;
            check(sqlite3_prepare16_v2(handle, sql.utf16(), -1, &stmt, nullptr), handle, "prepare");
            const int n = int(st.parameters().size());
            for (int i = 0; i < n; ++i) bindText(stmt, i + 1, st.parameters()[i]);
            sqlite3_bind_int64(stmt, n + 1, middle);
            return stmt;
        };
        sqlite3_stmt* first = prepared(db, lower);
        sqlite3_stmt* upper = prepared(second.db, st.partSql(true));
        std::size_t upperRows = 0;
        std::thread other([&] { upperRows = drain(second.db, upper, st, second.sink); });
        const std::size_t rows = drain(db, first, st, sink);
        other.join();
        sqlite3_finalize(first);
        sqlite3_finalize(upper);
        return rows + upperRows;
    }

private:
    static std::size_t drain(sqlite3* db, sqlite3_stmt* stmt, const Statement& st,
                             std::size_t& sink) {
        const store::TableDef* table = store::tableDef(st.tableName());
        const int n = sqlite3_column_count(stmt);
        std::vector<store::ColumnType> types(n, store::ColumnType::AutoNumber);  // rowid first
        for (int i = 1; i < n; ++i) {
            const QString name =
                QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_name16(stmt, i)));
            types[i] = table->column(name)->type;
        }
        std::size_t rows = 0;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < n; ++i) {
                switch (types[i]) {
                    case store::ColumnType::AutoNumber:
                        sink += std::size_t(sqlite3_column_int64(stmt, i));
                        break;
                    case store::ColumnType::Float:
                        sink += std::size_t(sqlite3_column_double(stmt, i));
                        break;
                    case store::ColumnType::Text: {
                        auto* t = sqlite3_column_text(stmt, i);
                        const int bytes = sqlite3_column_bytes(stmt, i);
                        sink += std::size_t(bytes) + (t && bytes ? t[0] : 0);
                        break;
                    }
                }
            }
        }
        check(rc, db, "step");
        return rows;
    }
};

// The shop-sized database: how many records of each kind.
struct DatabaseSize {
    int goods = 100000, sales = 1000000;
};

// What lantong_bench writes to FOLDER/built.txt beside the database it built;
// a database with another note is built again.
inline QString builtNote(const DatabaseSize& size) {
    return QStringLiteral("lantong-bench data v1 goods=%1 sales=%2\n")
        .arg(size.goods)
        .arg(size.sales);
}

// The UTF-8 text of every column of a table, numbers in their text form.
inline double rawText(sqlite3* db, const QString& table) {
    QString sql = QStringLiteral("select 0");
    for (const store::ColumnDef& c : store::tableDef(table)->columns)
        sql += QStringLiteral(" + coalesce(sum(length(cast(%1 as blob))), 0)").arg(c.name);
    sql += QStringLiteral(" from ") + table;
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare16_v2(db, sql.utf16(), -1, &st, nullptr), db, "prepare");
    check(sqlite3_step(st), db, "step");
    const double bytes = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    return bytes;
}

// A sale as the sales window stores it, through a connection of its own, as
// another till stores it.
inline void storeSale(const QString& path) {
    store::Connection other;
    other.setConnectionString(store::Connection::connectionStringFor(path));
    store::Dataset sales(other, store::Statement::emptyOf(Tables::Sales));
    sales.open();
    sales.append();
    sales.setText(QStringLiteral("销售日期"), QStringLiteral("2026/12/12 10:30:05"));
    sales.setText(QStringLiteral("商品编码"), QStringLiteral("6912345678901"));
    sales.setText(QStringLiteral("商品名称"), QStringLiteral("晨光中性笔"));
    sales.setText(QStringLiteral("销售单价"), QStringLiteral("12.5"));
    sales.setText(QStringLiteral("销售数量"), QStringLiteral("1"));
    sales.setText(QStringLiteral("销售金额"), QStringLiteral("12.5"));
    sales.setText(QStringLiteral("客户姓名"), QStringLiteral("张三"));
    sales.post();
}

// A fresh copy of the ledger in `folder` for one run, in a folder of its own
// (the working folder while it lasts) that goes with it: a bench never
// changes the ledger it was given, nor depends on what an earlier run left.
class LedgerCopy {
public:
    LedgerCopy(const QString& folder, const QString& name)
        : m_dir(folder + QLatin1Char('/') + name), m_path(m_dir + QStringLiteral("/data.mdb")) {
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir);
        m_ok = QFile::copy(folder + QStringLiteral("/data.mdb"), m_path);
        QDir::setCurrent(m_dir);
    }
    ~LedgerCopy() { QDir(m_dir).removeRecursively(); }
    LedgerCopy(const LedgerCopy&) = delete;
    LedgerCopy& operator=(const LedgerCopy&) = delete;

    bool ok() const { return m_ok; }
    const QString& path() const { return m_path; }

private:
    QString m_dir;
    QString m_path;
    bool m_ok = false;
};

// The database of lantong_bench in `folder`, built by running it when missing
// or, with a size asked for, when it was built with another.
inline bool ensureDatabase(const QString& folder, QTextStream& out,
                           std::optional<DatabaseSize> size = std::nullopt) {
    const QString path = folder + QStringLiteral("/data.mdb");
    QStringList args{folder};
    if (size) {
        QFile note(folder + QStringLiteral("/built.txt"));
        if (QFile::exists(path) && note.open(QIODevice::ReadOnly) &&
            QString::fromUtf8(note.readAll()) == builtNote(*size))
            return true;
        args << QStringLiteral("--goods") << QString::number(size->goods)
             << QStringLiteral("--sales") << QString::number(size->sales);
    } else if (QFile::exists(path)) {
        return true;
    }
    args << QStringLiteral("--runs") << QStringLiteral("1");
    const QString builder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/lantong_bench");
    if (size)
        out << "Building the database with " << builder << " ...\n";
    else
        out << "No data.mdb in " << folder << ": building it with " << builder << " ...\n";
    out.flush();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(builder, args);
    return p.waitForFinished(-1) && p.exitCode() == 0 && QFile::exists(path);
}

}  // namespace bench
