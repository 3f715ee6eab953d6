/*
 * Shows a modal password prompt over the active window, with the typed text hidden and its own
 * button captions, and returns the typed password.
 */
#include "ServerPasswordDialog.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

namespace app {

std::optional<QString> askServerPassword(const QString& server, const QString& login) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("PasswordDialog"));
    dialog.setWindowTitle(QStringLiteral("连接数据库服务器"));
    dialog.setLabelText(
        QStringLiteral("请输入登录“%1”在%2的密码：\n（密码只在这次运行中使用，不会保存。）")
            .arg(login, server));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // Cancelling and accepting an empty field both give std::nullopt, so a caller never receives
    // an empty password.
    if (dialog.exec() != QDialog::Accepted || dialog.textValue().isEmpty()) return std::nullopt;
    return dialog.textValue();
}

}  // namespace app
