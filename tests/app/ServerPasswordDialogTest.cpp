// The password dialog of a server login the password file has none for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "ServerPasswordDialog.h"

namespace {

// Answers the dialog once it shows: types `typed` and presses the button
// `button`; `seen` gets its title, label and whether the field hides input.
void answerDialog(const QString& typed, const QString& button, QStringList& seen) {
    QTimer::singleShot(0, [=, &seen] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("PasswordDialog"));
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        seen << dialog->windowTitle() << dialog->findChild<QLabel*>()->text()
             << (field->echoMode() == QLineEdit::Password ? QStringLiteral("hidden")
                                                          : QStringLiteral("shown"));
        field->setText(typed);
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == button) b->click();
    });
}

}  // namespace

TEST(ServerPasswordDialog, AsksWithoutShowingThePassword) {
    QStringList seen;
    answerDialog(QStringLiteral("geheim 密码"), QStringLiteral("确定"), seen);
    EXPECT_EQ(app::askServerPassword(QStringLiteral("服务器“shop-pc”上的数据库“lantong”"),
                                     QStringLiteral("till")),
              std::optional<QString>(QStringLiteral("geheim 密码")));
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], QStringLiteral("连接数据库服务器"));
    EXPECT_TRUE(seen[1].startsWith(
        QStringLiteral("请输入登录“till”在服务器“shop-pc”上的数据库“lantong”的密码：")))
        << seen[1].toStdString();
    EXPECT_EQ(seen[2], QStringLiteral("hidden"));

    // Cancelled, or left empty: no password.
    for (const QString& button : {QStringLiteral("取消"), QStringLiteral("确定")}) {
        seen.clear();
        answerDialog(button == QStringLiteral("取消") ? QStringLiteral("x") : QString(), button,
                     seen);
        EXPECT_EQ(app::askServerPassword(QStringLiteral("服务器"), QStringLiteral("till")),
                  std::nullopt)
            << button.toStdString();
    }
}
