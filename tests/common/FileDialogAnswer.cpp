/*
 * Answers a file dialog like a user by polling every 20 ms for a visible modal QFileDialog. On
 * finding one it stops the timer, so only one dialog per instance is answered. It copies the
 * dialog's name, title, folder, suffix, filters, modes and shown file name into the seen record.
 * Then it either rejects the dialog or pastes the wanted name and presses Return.
 */
#include "FileDialogAnswer.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

FileDialogAnswer::FileDialogAnswer(QString name) : m_name(std::move(name)) {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

void FileDialogAnswer::poll() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // A modal widget that is not a file dialog, or one not yet shown, leaves the timer running for
    // the next tick.
    if (!dialog || !dialog->isVisible()) return;
    m_timer.stop();
    FileDialogSeen& s = m_seen;
    s.answered = true;
    s.objectName = dialog->objectName();
    s.title = dialog->windowTitle();
    s.directory = dialog->directory().absolutePath();
    s.defaultSuffix = dialog->defaultSuffix();
    s.filters = dialog->nameFilters();
    s.acceptMode = dialog->acceptMode();
    s.fileMode = dialog->fileMode();
    s.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    s.shownName = field ? field->text() : QString();
    // An empty name, or a dialog without that field, is cancelled, with the record still filled
    // and marked answered.
    if (m_name.isEmpty() || !field) {
        dialog->reject();
        return;
    }
    // Typed as one paste: key by key, the dialog's completer would pop up
    // and take the Enter.
    field->setFocus();
    field->selectAll();
    field->insert(m_name);
    QTest::keyClick(field, Qt::Key_Return);
}
