#include "SteadyProgress.h"

#include <QCloseEvent>
#include <QTimer>

namespace listui {

SteadyProgress::SteadyProgress(QWidget* parent, const QString& label, const QString& cancelText)
    : QProgressDialog(parent), m_cancellable(!cancelText.isEmpty()) {
    setLabelText(label);
    if (m_cancellable)
        setCancelButtonText(cancelText);
    else
        setCancelButton(nullptr);
    setWindowModality(Qt::WindowModal);
    setAutoReset(false);
    setAutoClose(false);
    // QProgressDialog hides itself on canceled(); here the work decides when
    // the dialog goes.
    disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    connect(this, &QProgressDialog::canceled, this, &SteadyProgress::requestCancel);
}

void SteadyProgress::reject() {
    if (m_cancellable) emit canceled();
}

void SteadyProgress::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (m_cancellable) emit canceled();
}

void SteadyProgress::showEvent(QShowEvent* event) {
    QProgressDialog::showEvent(event);
    // Esc must reach it: the window under it takes no keys while it shows.
    // Asked for once the window system has it on the screen.
    activateWindow();
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !isActiveWindow()) activateWindow();
    });
}

void SteadyProgress::requestCancel() {
    if (m_cancelRequested) return;
    m_cancelRequested = true;
    setLabelText(m_cancellingText);
}

}  // namespace listui
