#include "Busy.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "InputGate.h"
#include "SteadyProgress.h"

namespace listui {
namespace {

QStringList& shown() {
    static QStringList commands;
    return commands;
}

std::chrono::steady_clock::time_point& shownAt() {
    static std::chrono::steady_clock::time_point at;
    return at;
}

int& dialogDelay() {
    static int milliseconds = 1000;
    return milliseconds;
}

// What can be handed to a window again once a short wait ends.
bool replayable(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}

// Holds back the user's input to every window but the progress dialog.
// A short wait ends as a blocked program would: what the user typed and
// clicked meanwhile goes to the windows in order once the work is done, so
// fast typing behind a click is not lost. Once the dialog has shown, or
// after 取消, it is dropped, as a modal dialog drops it.
class InputHold : public QObject {
public:
    explicit InputHold(QProgressDialog& dialog) : m_dialog(dialog) {
        qApp->installEventFilter(this);
    }
    ~InputHold() override { qApp->removeEventFilter(this); }

    // Hands the held input back to its windows (after the caller's own
    // handling, as posted events), or drops it. Qt drops what a modal
    // dialog opened meanwhile blocks, as it drops the platform's input.
    void release(bool replay) {
        qApp->removeEventFilter(this);
        for (auto& [window, event] : m_held)
            if (replay && window) QCoreApplication::postEvent(window, event.release());
        m_held.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isUserInput(event->type())) return false;
        // Input reaches a window first, then its widgets: what can be played
        // back is kept where the window gets it.
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            if (window == m_dialog.windowHandle()) return false;
            if (replayable(event->type())) m_held.emplace_back(window, event->clone());
            return true;
        }
        if (auto* widget = qobject_cast<QWidget*>(watched))
            return widget != &m_dialog && !m_dialog.isAncestorOf(widget);
        return false;
    }

private:
    QProgressDialog& m_dialog;
    std::vector<std::pair<QPointer<QWindow>, std::unique_ptr<QEvent>>> m_held;
};

}  // namespace

BusyCursor::BusyCursor(const QString& command) {
    // A command within a command keeps the time the cursor appeared.
    const QCursor* showing = QApplication::overrideCursor();
    if (!showing || showing->shape() != Qt::WaitCursor)
        shownAt() = std::chrono::steady_clock::now();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    shown() << command;
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

QStringList BusyCursor::shownFor() {
    return shown();
}

void BusyCursor::clearShown() {
    shown().clear();
}

std::chrono::steady_clock::time_point BusyCursor::lastShownAt() {
    return shownAt();
}

void setBusyDialogDelay(int milliseconds) {
    dialogDelay() = milliseconds;
}

bool runBusy(QWidget* parent, const QString& command, const QString& label,
             const std::function<void()>& work, const std::function<void()>& interrupt) {
    const BusyCursor cursor(command);
    // Esc and the close button cancel, as 取消 does; none of them hides it.
    SteadyProgress dialog(parent, label, interrupt ? QStringLiteral("取消") : QString());
    dialog.setObjectName(QStringLiteral("BusyProgress"));
    dialog.setWindowTitle(command);
    dialog.setRange(0, 0);  // no measure of the work: a moving bar
    // A progress dialog shows itself when its value is set; it is shown by
    // the timer below instead.
    dialog.setMinimumDuration(std::numeric_limits<int>::max());
    dialog.hide();

    std::atomic<bool> cancelled = false;
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    InputHold hold(dialog);
    bool dialogShown = false;
    {
        QTimer showLater;
        showLater.setSingleShot(true);
        QObject::connect(&showLater, &QTimer::timeout, &dialog, [&] {
            dialogShown = true;
            dialog.show();
        });
        showLater.start(dialogDelay());
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
            if (cancelled.exchange(true) || !interrupt) return;
            dialog.setLabelText(QStringLiteral("正在取消…"));
            interrupt();
        });
        loop.exec();
    }
    worker.join();
    dialog.hide();
    hold.release(!dialogShown && !cancelled && !failure);
    if (cancelled) return false;
    if (failure) std::rethrow_exception(failure);
    return true;
}

}  // namespace listui
