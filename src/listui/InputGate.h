#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

class QWidget;

namespace listui {

// The user's input: clicks, keys, the wheel, shortcuts, closing a window, a
// context menu, a drop.
bool isUserInput(QEvent::Type type);

// Work that runs on the user-interface thread and lets events through
// between its steps (to paint its progress) must not be entered again: while
// a gate is up, the user's input reaches no window but the one it lets
// through (the work's progress dialog), so no command of any window can
// start, and no window becomes active in the program's sense.
class InputGate : public QObject {
public:
    explicit InputGate(QWidget* letThrough = nullptr);
    ~InputGate() override;
    InputGate(const InputGate&) = delete;
    InputGate& operator=(const InputGate&) = delete;

    // True while any gate is up.
    static bool up();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_letThrough;
};

}  // namespace listui
