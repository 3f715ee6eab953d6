#pragma once

#include <QString>
#include <array>

namespace store {

class Connection;
class Engine;

// Reads of a server that must see the same moment: one read-only
// repeatable-read transaction, rolled back unless committed, and the
// server's snapshot at its start.
struct ServerRead {
    explicit ServerRead(Engine& engine);
    ~ServerRead();
    ServerRead(const ServerRead&) = delete;
    ServerRead& operator=(const ServerRead&) = delete;
    void commit();

    Engine& engine;
    bool open = false;
    std::array<qint64, 3> snapshot{};  // oldest running, next, running count
    qint64 top = 0;                    // the largest change number read
};

// The largest change number of `table`'s rows and deletes.
qint64 topChange(Connection& connection, const QString& table);

}  // namespace store
