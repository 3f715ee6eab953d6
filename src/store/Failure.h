#pragma once

#include <QString>

struct sqlite3;

namespace store {

// What went wrong with a file, as far as the user has something to do about
// it. Each kind has its own Chinese first line; the engine's or the
// system's own words follow below it.
enum class FailureKind {
    NotOurs,         // not a database, or another key
    Damaged,         // the engine found the file corrupt
    Locked,          // another program holds a lock on it
    ReadOnlyFile,    // the file, or the disk it is on, cannot be written
    ReadOnlyFolder,  // the file can, its folder cannot (no journal there)
    DiskFull,
    Missing,
    NoPermission,  // may not be read
    IoError,       // the disk failed, or was taken away
    Other,
};

// The kind of a failure of the engine on the file `path`: the engine's
// result code (primary or extended), the errno behind it (0 when none), and
// the file and its folder as they are now.
FailureKind classifyEngineFailure(int engineCode, int systemError, const QString& path);
// The kind of a failed system call on `path` (reading, writing, renaming).
FailureKind classifySystemFailure(int systemError, const QString& path);
// The kind the engine's message tells, where only its text is at hand.
FailureKind classifyEngineText(const QString& engineText);

// The user's first line for a failure of `kind` on `path`: what happened and
// what to do. Empty for Other.
QString failureLine(FailureKind kind, const QString& path);

// The system's words for an errno value.
QString systemText(int error);

// A whole message for a failed system call on `path`: the kind's first
// line (`fallback` when it has none), then the system's words.
QString writeFailure(int error, const QString& path, const QString& fallback);

// A whole message for a failure of the handle `db` on its main file: the
// kind's first line, then the engine's words with the system's in
// parentheses. Only the engine's words when the kind is Other, so that a
// refused value keeps its own message.
QString engineFailure(sqlite3* db, int engineCode);
QString engineFailure(sqlite3* db);

}  // namespace store
