#pragma once

#include <functional>

namespace store {

// How long a statement of this process may wait for another session's row
// lock, and run at all, on a server (milliseconds; 0 sets no limit). The
// program sets them for its windows; lantong-cli's owner work (restore,
// import) keeps the server's defaults. Connections opened after the call
// take them.
struct ServerLimits {
    int lockTimeout = 0;
    int statementTimeout = 0;
};
void setServerLimits(ServerLimits limits);
ServerLimits serverLimits();

// The windows' way of waiting for a server's answer that has not come
// within slowAnswerAfter() on the thread that shows them: `answered(ms)`
// waits on the connection's socket at most `ms` and says whether the answer
// is there (it touches nothing else of the connection, and may be called
// from another thread); `cancel` asks the server to stop the statement.
// Returns false when it gave up waiting (the user cancelled and no answer
// came): the connection then counts as lost. Without one, and on other
// threads, the engine just waits.
using SlowAnswerWait = std::function<bool(const std::function<bool(int milliseconds)>& answered,
                                          const std::function<void()>& cancel)>;
void setSlowAnswerWait(SlowAnswerWait wait);
const SlowAnswerWait& slowAnswerWait();
// How long the engine itself waits before handing over (a tenth of a second).
int slowAnswerAfter();

}  // namespace store
