#pragma once

#include <QDialog>
#include <QPointer>

class QEventLoop;
namespace listui {
class ListFrame;
}

namespace sales {

// A list window that runs modally in place of the window it came from. Its
// modal run survives the window being hidden while a further window runs in
// its place (QDialog::exec would end there), and ends only when the window
// is left (done) or the program ends.
class ModalListForm : public QDialog {
    Q_OBJECT
public:
    explicit ModalListForm(QWidget* parent = nullptr);

    // Shows the window application-modal and returns when its run ends.
    void showModal();
    bool inModalRun() const { return m_loop != nullptr; }

    void done(int result) override;

    // The window shown again when this one is left.
    void setReturnWindow(QWidget* window) { m_returnWindow = window; }

public slots:
    // Leaving the window, by any way but "【退出软件】": the window it came
    // from comes back first, then the modal run ends.
    void reject() override;
    // "关闭窗口".
    void leave() { close(); }

signals:
    // "【退出软件】": the program is to end.
    void quitRequested();

protected:
    // The whole client area: toolbar, list and floating panels.
    listui::ListFrame* frame() const { return m_frame; }

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    listui::ListFrame* m_frame;
    QEventLoop* m_loop = nullptr;
    QPointer<QWidget> m_returnWindow;
};

}  // namespace sales
