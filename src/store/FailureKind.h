#pragma once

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
    // On a server, told by the SQLSTATE of its answer.
    LockTimeout,       // another session held the row too long
    StatementTimeout,  // the statement ran too long, or was cancelled
    ServerFull,        // the server's disk, memory or connections ran out
    AlreadyExists,     // an object to make is there already
    NotPermitted,      // the login lacks the right
    Conflict,          // a serialization failure or a deadlock
    ConnectionLost,    // the connection went before the answer came
    // A commit whose answer never came, learnt after reconnecting.
    CommitStored,
    CommitNotStored,
    CommitUnknown,
    Other,
};

}  // namespace store
