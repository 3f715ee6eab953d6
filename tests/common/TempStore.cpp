/*
 * Gives each test a throwaway ledger: a data file in a temporary folder, or a database on the test
 * server named by LANTONG_TEST_SERVER. The constructor builds the empty schema, dropping whatever
 * an earlier fixture left on the server, and makes the temporary folder current until destruction.
 * insert, cell, count and exec each open a fresh connection per call. On the server they go
 * through the engine's prepared statements, on the file through raw sqlite3 calls.
 */
#include "TempStore.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <stdexcept>

#include "Connection.h"
#include "Engine.h"
#include "Schema.h"
#include "ServerEngine.h"
#include "ServerLedger.h"
#include "Statement.h"
#include "StoreError.h"

namespace {

// Opens the data file at `path` for as long as it lives; the raw sqlite3 calls below use its
// handle.
struct Db {
    store::Connection conn;
    explicit Db(const QString& path) {
        conn.setConnectionString(store::Connection::connectionStringFor(path));
        conn.open();
    }
};

// The same through the engine's own statements, for either ledger.
QVariant engineCell(const QString& connectionString, const QString& table, qint64 id,
                    const QString& column) {
    // Mirrors cell's results so both ledgers compare alike: "<no row>" for a missing row, an
    // invalid QVariant for null.
    store::Connection c;
    c.setConnectionString(connectionString);
    store::Engine& e = c.engine();
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                            .arg(store::Statement::quoted(column), store::Statement::quoted(table),
                                 store::Statement::serverKey(table));
    auto q = e.prepare(sql);
    q->bindKey(1, id);
    if (!q->step()) return QStringLiteral("<no row>");
    if (q->isNull(0)) return {};
    // Columns the schema does not know, and Text columns, come back as text; other known types
    // come back as numbers.
    const store::ColumnDef* def = store::knownTable(table).column(column);
    if (def && def->type != store::ColumnType::Text) return q->number(0);
    return q->text(0);
}

}  // namespace

// Empty when the variable is unset, which callers take as having no test server.
QString TempStore::testServerState() {
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("LANTONG_TEST_SERVER"));
}

QString TempStore::testServerUri(const QString& database) {
    const QString state = testServerState();
    if (state.isEmpty()) return {};
    QFile file(state + QStringLiteral("/uri"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("LANTONG_TEST_SERVER is set but its server has not started");
    const QString uri = QString::fromUtf8(file.readAll()).trimmed();
    if (database.isEmpty()) return uri;
    const QString base = uri.left(uri.lastIndexOf(u'/') + 1);
    // Names already created by this process, so CREATE DATABASE runs at most once per name;
    // "already exists" from an earlier run counts as success.
    static QStringList made;
    if (!made.contains(database)) {
        store::Connection c;
        c.setConnectionString(uri);
        try {
            c.exec(QStringLiteral("CREATE DATABASE ") + store::Statement::quoted(database));
        } catch (const store::Error& e) {
            if (!e.message().contains(QLatin1String("already exists"))) throw;
        }
        made << database;
    }
    return base + database;
}

// The current folder is saved before anything changes it, so the destructor can restore it.
TempStore::TempStore(Ledger ledger) : m_ledger(ledger), m_previousDir(QDir::currentPath()) {
    if (!m_dir.isValid()) throw std::runtime_error("no temporary folder");
    if (ledger == Ledger::Server) {
        // Each test program gets its own database, named after its executable's base name.
        m_uri = testServerUri(QFileInfo(QCoreApplication::applicationFilePath()).baseName());
        if (m_uri.isEmpty()) throw std::runtime_error("no test server (LANTONG_TEST_SERVER)");
        store::Connection c;
        c.setConnectionString(m_uri);
        // Whatever a previous fixture left: every object of the ledger.
        using Kind = store::ServerObject::Kind;
        // IF EXISTS with CASCADE lets objects go in any order, even when an earlier drop already
        // took one with it.
        for (const store::ServerObject& o : store::ServerEngine::objects()) {
            if (o.kind == Kind::Table)
                c.exec(QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE")
                           .arg(store::Statement::quoted(o.name)));
            else if (o.kind == Kind::Sequence)
                c.exec(QStringLiteral("DROP SEQUENCE IF EXISTS %1 CASCADE").arg(o.name));
            else if (o.kind == Kind::Function)
                c.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1 CASCADE").arg(o.name));
        }
        store::ServerLedger::create(c);
        QFile conf(m_dir.path() + QStringLiteral("/lantong.conf"));
        if (!conf.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write lantong.conf");
        conf.write("[server]\nuri=" + m_uri.toUtf8() + "\n");
        conf.close();
    } else {
        // The file ledger: a new data file with every table of the schema created empty.
        store::Connection::createFile(dbPath());
        Db db(dbPath());
        for (const store::TableDef& t : store::schema()) db.conn.exec(store::createTableSql(t));
    }
    // Made current last, so a constructor that throws earlier leaves the current folder unchanged.
    QDir::setCurrent(m_dir.path());
}

QString TempStore::connectionString() const {
    return m_ledger == Ledger::Server ? m_uri : store::Connection::connectionStringFor(dbPath());
}

// Nothing is dropped here; server objects stay until the next fixture's constructor drops them.
TempStore::~TempStore() {
    QDir::setCurrent(m_previousDir);
}

// Values bind in QMap key order, the order the names were collected in, so placeholder i matches
// column i. Only Int and Double bind as numbers and an invalid QVariant as null; anything else, a
// qint64 included, goes in as its text.
qint64 TempStore::insert(const QString& table, const QMap<QString, QVariant>& values) {
    if (m_ledger == Ledger::Server) {
        store::Connection c;
        c.setConnectionString(m_uri);
        QStringList names;
        for (auto it = values.begin(); it != values.end(); ++it) names << it.key();
        auto q =
            c.engine().prepare(store::Statement::insertSql(table, names, store::Dialect::Server));
        int i = 1;
        for (const QVariant& v : values) {
            if (!v.isValid())
                q->bindNull(i);
            else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
                q->bindNumber(i, v.toDouble());
            else
                q->bindText(i, v.toString());
            ++i;
        }
        q->step();
        return q->insertedKey();
    }
    Db db(dbPath());
    QStringList names, marks;
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
    }
    // An empty map uses DEFAULT VALUES, since an empty column list is not valid SQL.
    const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(table, names.join(u','), marks.join(u','));
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare16_v2(db.conn.handle(), sql.utf16(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.conn.handle()));
    int i = 1;
    for (const QVariant& v : values) {
        if (!v.isValid())
            sqlite3_bind_null(st, i);
        else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
            sqlite3_bind_double(st, i, v.toDouble());
        else {
            const QString s = v.toString();
            // The length is in bytes, two per UTF-16 unit; SQLITE_TRANSIENT makes sqlite copy the
            // text, as `s` dies at the end of the block.
            sqlite3_bind_text16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        }
        ++i;
    }
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.conn.handle()));
    return sqlite3_last_insert_rowid(db.conn.handle());
}

// The purchase and stock amounts are price × quantity (price 0.5 and quantity 5 give 2.5 for
// both), and the sales columns start at 0. `more` overrides any column, with a null QVariant too.
qint64 TempStore::insertGoods(const QString& code, const QString& name, double price,
                              double quantity, const QMap<QString, QVariant>& more) {
    QMap<QString, QVariant> v{
        {QStringLiteral("商品编码"), code},      {QStringLiteral("商品名称"), name},
        {QStringLiteral("商品型号"), QString()}, {QStringLiteral("商品规格"), QString()},
        {QStringLiteral("单位"), QString()},     {QStringLiteral("进货单价"), price},
        {QStringLiteral("进货数量"), quantity},  {QStringLiteral("进货金额"), price * quantity},
        {QStringLiteral("销售单价"), 0.0},       {QStringLiteral("销售数量"), 0.0},
        {QStringLiteral("销售金额"), 0.0},       {QStringLiteral("销售利润"), 0.0},
        {QStringLiteral("库存数量"), quantity},  {QStringLiteral("库存金额"), price * quantity},
        {QStringLiteral("供货单位"), QString()}, {QStringLiteral("联系人"), QString()},
        {QStringLiteral("联系电话"), QString()}, {QStringLiteral("详细地址"), QString()},
        {QStringLiteral("备注"), QString()}};
    for (auto it = more.begin(); it != more.end(); ++it) v[it.key()] = it.value();
    return insert(QStringLiteral("表1"), v);
}

// The file is read by rowid, the key insert returns. Integers and floats both come back as double,
// so a stored 3 reads as 3.0.
QVariant TempStore::cell(const QString& table, qint64 id, const QString& column) const {
    if (m_ledger == Ledger::Server) return engineCell(m_uri, table, id, column);
    Db db(dbPath());
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(column, table);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare16_v2(db.conn.handle(), sql.utf16(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.conn.handle()));
    sqlite3_bind_int64(st, 1, id);
    QVariant out;
    if (sqlite3_step(st) == SQLITE_ROW) {
        switch (sqlite3_column_type(st, 0)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                out = sqlite3_column_double(st, 0);
                break;
            default:
                out =
                    QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(st, 0)));
        }
    } else {
        out = QStringLiteral("<no row>");
    }
    sqlite3_finalize(st);
    return out;
}

int TempStore::count(const QString& table) const {
    if (m_ledger == Ledger::Server) {
        store::Connection c;
        c.setConnectionString(m_uri);
        auto q = c.engine().prepare(QStringLiteral("SELECT count(*) FROM ") +
                                    store::Statement::quoted(table));
        return q->step() ? int(q->key(0)) : -1;
    }
    Db db(dbPath());
    sqlite3_stmt* st = nullptr;
    const QString sql = QStringLiteral("SELECT count(*) FROM %1").arg(table);
    sqlite3_prepare16_v2(db.conn.handle(), sql.utf16(), -1, &st, nullptr);
    int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// Overwrites the 4096-byte page at four fifths of the file with 'x'; 100 pages put it at page 80,
// offset 327680. Files of 60 pages or fewer are refused.
void TempStore::damageAPageFourFifthsIn() const {
    QFile file(dbPath());
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open the data file to damage it");
    const qint64 pages = file.size() / 4096;
    if (pages <= 60) throw std::runtime_error("the data file is too small to damage a page midway");
    if (!file.seek((pages * 4 / 5) * 4096) || file.write(QByteArray(4096, 'x')) != 4096)
        throw std::runtime_error("cannot damage the data file");
}

void TempStore::exec(const QString& sql) const {
    store::Connection c;
    c.setConnectionString(connectionString());
    c.exec(sql);
}
