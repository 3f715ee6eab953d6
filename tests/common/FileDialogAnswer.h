#pragma once

#include <QFileDialog>
#include <QString>
#include <QTimer>

// What a file dialog looked like when it was answered.
struct FileDialogSeen {
    bool answered = false;
    QString objectName, title, shownName, directory, defaultSuffix;
    QStringList filters;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    bool confirmsOverwrite = true;
};

// Answers the next file dialog like a user: types `name` into its file name
// field and presses Enter; an empty `name` cancels the dialog.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(QString name);
    const FileDialogSeen& seen() const { return m_seen; }

private:
    void poll();

    QString m_name;
    QTimer m_timer;
    FileDialogSeen m_seen;
};
