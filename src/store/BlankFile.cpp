#include "BlankFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>

#include "Connection.h"
#include "Dataset.h"
#include "Schema.h"
#include "ServerLedger.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {
namespace {

void addCompany(Connection& conn, const std::optional<CompanyIdentity>& company) {
    if (!company) return;
    Dataset ds(conn, Statement::table(Tables::Company));
    ds.open();
    ds.append();
    ds.setText(Columns::CompanyName, company->name);
    ds.setText(Columns::CompanyAddress, QString());
    ds.setText(Columns::Contact, QString());
    ds.setText(Columns::Phone, QString());
    ds.setText(Columns::WebSite, company->website);
    ds.setText(Columns::Remark, QString());
    ds.post();
}

void fill(const QString& path, const std::optional<CompanyIdentity>& company) {
    Connection conn;
    conn.setConnectionString(Connection::connectionStringFor(path));
    conn.open();
    for (const TableDef& t : schema()) conn.exec(createTableSql(t));
    conn.exec(Statement::goodsCodeIndexSql());
    addCompany(conn, company);
}

// Puts `from` at `to` unless `to` exists: a hard link cannot replace a file,
// which a check before a rename could miss when two starts race.
void placeWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) == 0) {
        QFile::remove(from);
        return;
    }
    const int linkError = errno;
    // File systems without hard links (a USB stick's FAT) take a rename.
    if (linkError != EEXIST && !QFileInfo::exists(to) && QFile::rename(from, to)) return;
    QFile::remove(from);
    throw Error(QStringLiteral("'%1' already exists").arg(to));
}

}  // namespace

void createBlankFile(const QString& path, const std::optional<CompanyIdentity>& company) {
    const QString target = QDir(path).absolutePath();
    if (QFileInfo::exists(target)) throw Error(QStringLiteral("'%1' already exists").arg(target));
    const QFileInfo info(target);
    const QString building = info.absoluteDir().filePath(
        QStringLiteral(".%1.%2.new")
            .arg(info.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    try {
        Connection::createFile(building);
        // The key is the same in every copy of the program: on a shared PC
        // the file's mode is all that keeps other users out. (A file system
        // without modes, a USB stick's FAT, refuses; nothing to keep there.)
        ::chmod(QFile::encodeName(building).constData(), 0600);
        fill(building, company);
    } catch (...) {
        QFile::remove(building);
        QFile::remove(building + QStringLiteral("-journal"));
        throw;
    }
    placeWithoutReplacing(building, target);
}

void createServerLedger(const QString& uri, const std::optional<CompanyIdentity>& company) {
    Connection conn;
    conn.setConnectionString(uri);
    ServerLedger::create(conn);
    addCompany(conn, company);
}

}  // namespace store
