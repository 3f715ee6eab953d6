#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "StoreError.h"

namespace store {

class Connection;
class ReplacingFile;

// The shop's data file as a whole: consistent backup copies, the checks a
// file must pass before it may take the place of data.mdb, and that
// replacement. Every failure throws Error with a Chinese reason; the data
// file is never left half replaced.
namespace DataFile {

// A backup's file name: the chosen name with ".bak" appended, always.
QString backupNameFor(const QString& chosen);

// True when both names lead to the same file (hard links and symbolic links
// included).
bool sameFile(const QString& a, const QString& b);
// Refuses (throws) an output file that is the data file `database` itself,
// by whatever name or link.
void refuseDataFileAsOutput(const QString& output, const QString& database);

// What the open file lacks of the five tables and their columns, in
// Chinese ("没有数据表“表3”"); empty when nothing.
QString missingSchemaPart(Connection& c);

// Copies `database` byte for byte to `target`, replacing it. A read
// transaction is held during the copy, so no write of another connection
// and no unfinished journal is caught half way. The copy goes to a
// temporary file beside `target` that is renamed onto it once on disk. It
// keeps the mode of the backup it replaces; a new one gets the data file's.
void backup(const QString& database, const QString& target);

enum class Depth {
    Quick,  // SQLite's quick check
    Full,   // SQLite's integrity check
};

// Refuses (throws) a file that is not a sound data file of this program: it
// must exist, open with the program's key, hold 表1 to 表5 with their
// columns, and pass SQLite's check of the given depth.
void verify(const QString& path, Depth depth = Depth::Quick);

// A restore of `database` from a chosen backup, in two steps. The first
// refuses the data file itself, copies the chosen file (only it, never its
// journal, and only ever reading it) beside `database` and checks the copy,
// while the program still works on. commit() then replaces `database` with
// the copy, keeping its mode and owner; a journal the old file left behind
// is played back into the old file and removed first, so it can never be
// played into the new one. Close every connection to `database` before
// commit(). A restore that is not committed leaves no file behind. On a
// server, the first step checks the chosen file and commit() replaces the
// five tables' rows in one transaction.
class Restore {
public:
    // The chosen file was fine, but its copy could not be written.
    struct CopyFailed : Error {
        using Error::Error;
    };

    Restore(const QString& backupFile, const QString& database);
    ~Restore();
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;
    void commit();

private:
    QString m_database;
    QString m_backupFile;
    std::unique_ptr<ReplacingFile> m_copy;
};

// Both steps at once.
void restore(const QString& backupFile, const QString& database);

}  // namespace DataFile
}  // namespace store
