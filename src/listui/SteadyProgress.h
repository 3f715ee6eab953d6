#pragma once

#include <QProgressDialog>

namespace listui {

// A progress dialog that stays up until its work ends. Esc, its close button
// and 取消 all ask the work to stop (canceled(), then cancelRequested()); none
// of them hides it, so the window under it never takes the user's input while
// the work still runs. Without a 取消 button nothing can stop the work, and
// Esc and the close button do nothing.
class SteadyProgress : public QProgressDialog {
    Q_OBJECT
public:
    explicit SteadyProgress(QWidget* parent, const QString& label = {},
                            const QString& cancelText = {});

    bool cancelRequested() const { return m_cancelRequested; }
    // What the label says once 取消 was asked for.
    void setCancellingText(const QString& text) { m_cancellingText = text; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void requestCancel();

    bool m_cancellable = false;
    bool m_cancelRequested = false;
    QString m_cancellingText = QStringLiteral("正在取消…");
};

}  // namespace listui
