#pragma once

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// Where a fixture keeps the ledger.
enum class Ledger { File, Server };

// A fresh data.mdb with the five tables in a temporary folder that is also
// the working directory while the fixture lives. On the server, the five
// tables are made afresh in the test program's database on the test server
// instead, and the folder's lantong.conf names it.
class TempStore {
public:
    explicit TempStore(Ledger ledger = Ledger::File);
    ~TempStore();
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    QString dir() const { return m_dir.path(); }
    QString dbPath() const { return m_dir.path() + QStringLiteral("/data.mdb"); }
    Ledger ledger() const { return m_ledger; }
    // The connection string of the ledger: data.mdb's, or the server's URI.
    QString connectionString() const;

    // The test server's URI for the database `database` (made when missing),
    // or an empty text when no test server runs (LANTONG_TEST_SERVER names
    // the folder its start script wrote).
    static QString testServerUri(const QString& database = {});
    static QString testServerState();

    // Adds a row through a separate connection; values are column -> text
    // (an invalid QVariant stores null). Returns the row's ID (or rowid).
    qint64 insert(const QString& table, const QMap<QString, QVariant>& values);
    // A goods record as an add makes it: price, quantity and the derived columns.
    qint64 insertGoods(const QString& code, const QString& name, double price, double quantity,
                       const QMap<QString, QVariant>& more = {});

    // Reads one column of one row (by ID/rowid) straight from the file, as
    // the engine holds it: a QString, a double, or an invalid QVariant for null.
    QVariant cell(const QString& table, qint64 id, const QString& column) const;
    int count(const QString& table) const;
    // Runs SQL straight on the file (for setting up awkward cases).
    void exec(const QString& sql) const;
    // Overwrites a page four fifths into the data file with junk, as a disk
    // fault would; throws unless the file is large enough to hold it.
    void damageAPageFourFifthsIn() const;

private:
    Ledger m_ledger;
    QString m_uri;
    QTemporaryDir m_dir;
    QString m_previousDir;
};
