/*
 * Runs database work off the UI thread behind runBusy()'s progress dialog and counts such waits.
 * runBusyOn() holds a Running counter and a Lent guard for the whole call. Its cancel callback
 * captures the connection's canceller by shared pointer, so the canceller lives as long as the
 * callback. installServerWaits() sets the server limits and installs a slow-answer wait that also
 * counts as running work: it polls answered() on the worker and calls cancel() on 取消.
 */
#include "ConnectionWork.h"

#include <QApplication>
#include <atomic>
#include <chrono>
#include <optional>

#include "Busy.h"
#include "Canceller.h"
#include "Connection.h"
#include "ServerWait.h"

namespace listui {
namespace {

int& worksRunning() {
    static int count = 0;  // touched on the UI thread only
    return count;
}

// The destructor runs even when runBusy() throws, so the count always drops back and
// connectionWorkRunning() returns to false.
struct Running {
    Running() { ++worksRunning(); }
    ~Running() { --worksRunning(); }
};

}  // namespace

bool runBusyOn(QWidget* parent, store::Connection& connection, const QString& command,
               const QString& label, const std::function<void()>& work) {
    const Running running;
    const store::Connection::Lent lent(connection);
    const std::shared_ptr<store::Canceller> cancel = connection.canceller();
    return runBusy(parent, command, label, work, [cancel] { cancel->cancel(); });
}

bool connectionWorkRunning() {
    return worksRunning() > 0;
}

void installServerWaits() {
    store::setServerLimits({5000, 60000});
    store::setSlowAnswerWait(
        [](const std::function<bool(int)>& answered, const std::function<void()>& cancel) {
            using Clock = std::chrono::steady_clock;
            const Running running;
            // Atomic because the cancel callback writes it while the worker loop reads it.
            std::atomic<bool> stopAsked = false;
            bool gaveUp = false;
            // The worker only watches the socket; the engine reads the answer
            // on this thread once it is there.
            runBusy(
                QApplication::activeWindow(), QStringLiteral("请稍候"),
                QStringLiteral("正在等待数据库服务器…\n（另一台电脑可能正在使用同一条记录）"),
                [&] {
                    std::optional<Clock::time_point> stoppedAt;
                    while (!answered(50)) {
                        // Before 取消 the loop only keeps polling. After it, the five-second clock
                        // starts at the first poll that sees stopAsked.
                        if (!stopAsked) continue;
                        if (!stoppedAt) stoppedAt = Clock::now();
                        // The server did not even answer the request to stop.
                        if (Clock::now() - *stoppedAt > std::chrono::seconds(5)) {
                            gaveUp = true;
                            return;
                        }
                    }
                },
                [&] {
                    stopAsked = true;
                    cancel();
                });
            // False only when the server ignored the stop request for five seconds. A cancel the
            // server answered in time still returns true.
            return !gaveUp;
        });
}

}  // namespace listui
