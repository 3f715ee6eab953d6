#pragma once

#include <QString>

#include "FailureKind.h"

struct sqlite3;

namespace store {

// The kind of a failure of the engine on the file `path`: the engine's
// result code (primary or extended), the errno behind it (0 when none), and
// the file and its folder as they are now.
FailureKind classifyEngineFailure(int engineCode, int systemError, const QString& path);
// The kind of a failed system call on `path` (reading, writing, renaming).
FailureKind classifySystemFailure(int systemError, const QString& path);
// The kind of a failed read of `path`: a refusal is a question of the
// permission to read it, never of writing.
FailureKind classifyReadFailure(int systemError, const QString& path);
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

// The same for a failed read of `path`.
QString readFailure(int error, const QString& path, const QString& fallback);

// A whole message for a failure of the handle `db` on its main file: the
// kind's first line, then the engine's words with the system's in
// parentheses. Only the engine's words when the kind is Other, so that a
// refused value keeps its own message.
QString engineFailure(sqlite3* db, int engineCode);
// The engine's words, with the system's in parentheses where they belong to
// the failure of `kind`.
QString engineCause(const QString& engineText, int systemError, FailureKind kind,
                    const QString& path);
QString engineFailure(sqlite3* db);
// The kind of the handle's last failure on its main file.
FailureKind engineFailureKind(sqlite3* db);

}  // namespace store
