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
    Other,
};

}  // namespace store
