#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace listui {

// The wait cursor over the whole program while a command that can take a
// noticeable time runs on the UI thread. Each use names its command, so
// that tests can see which commands say they are busy.
class BusyCursor {
public:
    explicit BusyCursor(const QString& command);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // The commands that showed the wait cursor since the last clear, in the
    // order they did (a test hook).
    static QStringList shownFor();
    static void clearShown();
};

// Runs `work` off the UI thread while the windows stay painted: the wait
// cursor at once, and after a second a progress dialog titled `command`
// saying `label`. With `interrupt`, the dialog offers 取消, which calls it
// (from the UI thread) to stop the work; the work's failure after that counts
// as the cancel. Meanwhile the user's input to the windows is held back,
// so nothing else touches what the work uses; when the work ends well
// before the dialog shows, the held typing and clicks then reach the windows
// in order, behind the caller's own handling. The result is applied on the
// UI thread by the caller after the return. Returns false when cancelled;
// an exception of the work is thrown again here.
bool runBusy(QWidget* parent, const QString& command, const QString& label,
             const std::function<void()>& work, const std::function<void()>& interrupt = {});

// How long runBusy() waits before its progress dialog shows (a second;
// tests show it at once).
void setBusyDialogDelay(int milliseconds);

}  // namespace listui
