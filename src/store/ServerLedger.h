#pragma once

#include <QList>
#include <QString>

namespace store {

class Connection;

// The ledger on a database server as a whole.
namespace ServerLedger {

// Makes the empty server database the connection is open on the shop's
// ledger: the five tables and the triggers that announce changes to the
// other tills. All or nothing.
void create(Connection& connection);

// The statements, for the owner login to run, that let the login `role`
// do what the program does on the open ledger and no more: read and write
// the rows of the ledger's tables and use their numbering, but neither make,
// alter nor drop anything, not even a temporary table.
QStringList tillGrants(Connection& connection, const QString& role);

// Writes the server's five tables as of one moment (one repeatable-read
// transaction) into a new data file `target` in the program's own format,
// replacing it only once the copy is complete and checked.
void backup(const QString& uri, const QString& target);

// Replaces the rows of the server's five tables with those of the data file
// `file`, after the checks a restore of the file makes: all or nothing.
void restore(const QString& file, const QString& uri);

// One table's row count and the sums of its number columns.
struct Tally {
    QString table;
    qint64 rows = 0;
    QList<QPair<QString, double>> sums;
    bool operator==(const Tally&) const = default;
};
struct ImportResult {
    QList<Tally> file, server;
};
// Moves the data file `file` into the server's ledger, which must be empty,
// in one transaction: every ID kept, the numbering going on after the
// largest. The tallies of both sides are compared before the commit; the
// import is refused when they differ.
ImportResult import(const QString& file, const QString& uri);

// Forgets the deleted keys with a change number up to `upTo`: a till whose
// snapshot is older reads its tables again at the next catch-up.
void pruneDeletedKeys(Connection& server, qint64 upTo);

// The deleted keys a till's start keeps: those of the last so many change
// numbers (weeks of a busy shop's trade; a sale takes two). A window that
// has not caught up for longer reads its table whole once.
inline constexpr qint64 kKeptChanges = 100000;
// At a till's start: forgets the deleted keys older than the last `kept`
// change numbers, when there are any. True when it did.
bool pruneOldDeletedKeys(Connection& server, qint64 kept = kKeptChanges);

// The tallies of a ledger, for checks.
QList<Tally> tallies(Connection& connection);

}  // namespace ServerLedger
}  // namespace store
