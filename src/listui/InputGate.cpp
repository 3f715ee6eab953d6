/*
 * Counts live InputGate objects in a process-wide counter. While each one exists, it filters every
 * application event so that user input is swallowed unless it targets the let-through widget, one
 * of its descendants or that widget's window handle. Construction raises the count and installs
 * the filter, and destruction removes both, so gates nest by scope.
 */
#include "InputGate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace listui {
namespace {

// Shared by every gate; up() reads it, so nested gates keep it above zero until the last one is
// destroyed.
int& gatesUp() {
    static int count = 0;
    return count;
}

}  // namespace

bool isUserInput(QEvent::Type type) {
    switch (type) {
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
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

InputGate::InputGate(QWidget* letThrough) : m_letThrough(letThrough) {
    ++gatesUp();
    qApp->installEventFilter(this);
}

InputGate::~InputGate() {
    qApp->removeEventFilter(this);
    --gatesUp();
}

bool InputGate::up() {
    return gatesUp() > 0;
}

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
    if (!isUserInput(event->type())) return false;
    if (m_letThrough) {
        if (auto* widget = qobject_cast<QWidget*>(watched))
            if (widget == m_letThrough || m_letThrough->isAncestorOf(widget)) return false;
        // Input reaches the QWindow before its widgets, so the let-through window's own handle
        // must pass too.
        if (auto* window = qobject_cast<QWindow*>(watched))
            if (window == m_letThrough->windowHandle()) return false;
    }
    return true;
}

}  // namespace listui
