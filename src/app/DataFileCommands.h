#pragma once

#include <QString>
#include <functional>

#include "FileChoice.h"

class QWidget;

namespace app {

inline const QString kBackedUp = QStringLiteral("数据备份成功！");
inline const QString kBackupFailed = QStringLiteral("数据备份失败，请重试！");
inline const QString kRestored = QStringLiteral("数据恢复成功！");
inline const QString kRestoreFailed = QStringLiteral("数据恢复失败，请重试！");

// The main window's "【数据备份】" and "【数据恢复】", on the data.mdb the
// program is using (the one of the working directory). Each command has its
// own file dialog, which offers its last name again. A failure says
// "…失败，请重试！" with a second line saying why.
class DataFileCommands {
public:
    DataFileCommands();

    // Copies the data file to the chosen name with ".bak" appended.
    void backup(QWidget* parent);

    // Replaces the data file with a chosen backup. The chosen file is only
    // read: it is copied beside the data file and the copy checked first. A
    // file that is not a sound backup of this program, or is the data file
    // itself, is refused before anything is closed. Otherwise `closeList`
    // runs (the main window's list and connection close), then every other
    // connection of the program closes for the replacement; when the copy or
    // the replacement fails, those others open again and the main list stays
    // empty until its next reload. Returns true once the data
    // file was replaced and "数据恢复成功！" answered: the program ends then.
    bool restore(QWidget* parent, const std::function<void()>& closeList);

    // The data file the program's connections open.
    static QString databasePath();

private:
    listui::FileChoice m_backupDialog;
    listui::FileChoice m_restoreDialog;
};

}  // namespace app
