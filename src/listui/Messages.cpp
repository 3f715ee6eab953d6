/*
 * Shows messages through a replaceable responder or, failing that, a modal box with Chinese
 * buttons. guard() runs a handler so that a store error becomes an error box, with the engine's
 * text first turned into an explanation a shop can act on.
 */
#include "Messages.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "StoreError.h"

namespace listui {
namespace {

// One process-wide responder; when set, show() hands it the request and returns its answer without
// any box.
Messages::Responder& responder() {
    static Messages::Responder r;
    return r;
}

// The engine's failures a shop can run into, with what they mean for the
// user; its own words follow on a second line.
QString explained(const QString& engineText) {
    // Told in Chinese already, where the failure happened.
    if (!engineText.isEmpty() && engineText.at(0).unicode() > 0x7f) return engineText;
    // Matched by substring in order, and the first known phrase wins. Its meaning is put above the
    // engine's text, so "database is locked" gives the lock advice followed by the original line.
    static const std::pair<const char*, const char*> known[] = {
        {"database or disk is full", "磁盘空间不足，本次操作未完成。"},
        {"database is locked", "数据文件正被另一个程序使用，本次操作未完成，请稍后再试。"},
        {"attempt to write a readonly database", "数据文件不能写入，本次操作未完成。"},
        {"disk I/O error", "读写数据文件时出错，本次操作未完成。"},
    };
    // Damage: what to do, without the engine's words, which tell a shop nothing.
    if (engineText.contains(QLatin1String("database disk image is malformed")))
        return QStringLiteral(
            "数据文件已经损坏，请从备份恢复（主菜单【数据恢复】）。"
            "要查看损坏在哪里，可以运行“lantong-cli check”。");
    for (const auto& [engine, meaning] : known)
        if (engineText.contains(QLatin1String(engine)))
            return QString::fromUtf8(meaning) + u'\n' + engineText;
    // Unknown failures are shown as the engine gave them.
    return engineText;
}

}  // namespace

bool Messages::show(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                    const QString& title) {
    const Request request{title.isEmpty() ? QStringLiteral("提示") : title, text, buttons, icon};
    if (responder()) return responder()(request);

    QMessageBox box(parent);
    box.setWindowTitle(request.title);
    box.setText(text);
    switch (icon) {
        case Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    // With only OK, Escape counts as OK, so closing the box still returns true; with OK and
    // Cancel, Escape picks Cancel and the call returns false.
    if (buttons == Buttons::OkCancel) {
        QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
    } else {
        box.setEscapeButton(ok);
    }
    box.setDefaultButton(ok);
    box.exec();
    return box.clickedButton() == ok;
}

void Messages::error(QWidget* parent, const QString& text) {
    show(parent, text, Buttons::Ok, Icon::Critical);
}

void Messages::setResponder(Responder r) {
    responder() = std::move(r);
}

void guard(QWidget* parent, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const store::Error& e) {
        Messages::error(parent, explained(e.message()));
    }
}

}  // namespace listui
