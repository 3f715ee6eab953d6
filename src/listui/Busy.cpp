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
#include <thread>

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

// Holds back the user's input to every window but the progress dialog.
class InputHold : public QObject {
public:
    explicit InputHold(QProgressDialog& dialog) : m_dialog(dialog) {
        qApp->installEventFilter(this);
    }
    ~InputHold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Wheel:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Close:
            case QEvent::ContextMenu:
                // Input reaches a window first, then its widgets.
                if (auto* widget = qobject_cast<QWidget*>(watched))
                    return widget != &m_dialog && !m_dialog.isAncestorOf(widget);
                if (auto* window = qobject_cast<QWindow*>(watched))
                    return window != m_dialog.windowHandle();
                return false;
            default:
                return false;
        }
    }

private:
    QProgressDialog& m_dialog;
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
    QProgressDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("BusyProgress"));
    dialog.setWindowTitle(command);
    dialog.setLabelText(label);
    dialog.setRange(0, 0);  // no measure of the work: a moving bar
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    if (interrupt) {
        dialog.setCancelButtonText(QStringLiteral("取消"));
    } else {
        dialog.setCancelButton(nullptr);
    }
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
    {
        const InputHold hold(dialog);
        QTimer showLater;
        showLater.setSingleShot(true);
        QObject::connect(&showLater, &QTimer::timeout, &dialog, [&] { dialog.show(); });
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
    if (cancelled) return false;
    if (failure) std::rethrow_exception(failure);
    return true;
}

}  // namespace listui
