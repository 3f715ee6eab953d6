#pragma once

#include <QString>
#include <QStringList>

namespace store {

// The shop's data file as a whole: consistent backup copies, the checks a
// file must pass before it may take the place of data.mdb, and that
// replacement. Every failure throws Error with a Chinese reason; the data
// file is never left half replaced.
namespace DataFile {

// A backup's file name: the chosen name with ".bak" appended, always.
QString backupNameFor(const QString& chosen);

// Copies `database` byte for byte to `target`, replacing it. A read
// transaction is held during the copy, so no write of another connection
// and no unfinished journal is caught half way. The copy goes to a
// temporary file beside `target` that is renamed onto it once on disk.
void backup(const QString& database, const QString& target);

enum class Depth {
    Quick,  // SQLite's quick check
    Full,   // SQLite's integrity check
};

// Refuses (throws) a file that is not a sound data file of this program: it
// must exist, open with the program's key, hold 表1 to 表5 with their
// columns, and pass SQLite's check of the given depth.
void verify(const QString& path, Depth depth = Depth::Quick);

// Replaces `database` with a copy of `backupFile`, which must pass verify()
// and must not be `database` itself. The copy is made beside `database`,
// checked again and renamed onto it; a journal the old file left behind is
// removed first, so it can never be played into the new one. Close every
// connection to `database` before calling this.
void restore(const QString& backupFile, const QString& database);

}  // namespace DataFile
}  // namespace store
