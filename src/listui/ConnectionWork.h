#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace store {
class Connection;
}

namespace listui {

// Runs `work`, which uses `connection`, off the UI thread as runBusy() does,
// with 取消 stopping the statement it runs. The connection is lent to the
// worker meanwhile: a libpq connection or an SQLite handle must belong to
// one thread at a time, so the window's look for other tills' changes
// pauses, no window reloads on becoming active, and 取消 reaches the engine
// through the connection's cancel object, which outlives the worker whatever
// becomes of the engine. Returns false when cancelled; the work's exception
// is thrown again here.
bool runBusyOn(QWidget* parent, store::Connection& connection, const QString& command,
               const QString& label, const std::function<void()>& work);

// True while a work started by runBusyOn(), or a slow server answer, is
// waited for (on any connection).
bool connectionWorkRunning();

// The program's waits on a server, for its windows: a row another computer
// holds is waited for at most five seconds (then the action fails saying
// so, having written nothing), no statement runs longer than a minute, and
// an answer slower than a second shows runBusy()'s progress dialog, whose
// 取消 asks the server to stop the statement.
void installServerWaits();

}  // namespace listui
