#pragma once

#include <QString>
#include <QStringList>

namespace app {

class Application;

// The folder the program runs in, which holds its data.mdb. Started from a
// source tree or in a folder holding a data.mdb, it stays where it was
// started. The installed program's menu entry and desktop launcher start it
// with "--user-data": it then runs in the user's data folder for it
// ($XDG_DATA_HOME/lantong), where the first start makes a blank data.mdb.
// The installed program started elsewhere without a data.mdb goes there too.
class StartFolder {
public:
    // The option of the menu entry and the launcher.
    static QString userDataOption() { return QStringLiteral("--user-data"); }
    // $XDG_DATA_HOME/lantong, by default ~/.local/share/lantong.
    static QString userDataFolder();
    // True when this executable lies where the package installs it.
    static bool installed();
    // Whether this start runs in the user's data folder (so the desktop
    // launcher starts it there too).
    static bool inUserDataFolder() { return s_inUserDataFolder; }

    // Changes into the folder the arguments and the working directory call
    // for, creating it and a blank data.mdb as needed.
    void enter(const QStringList& arguments);

    // After a failed enter(): the "Application Error" box; true then.
    bool reportFailure() const;
    // After a start that made a blank data.mdb: says once where it is, when
    // the program's main window is up.
    void tellOnceShown(const Application& program) const;
    bool createdBlankFile() const { return m_created; }
    const QString& failure() const { return m_failure; }

private:
    static bool s_inUserDataFolder;
    bool m_created = false;
    QString m_failure;
};

// The message at the first start in the user's data folder.
QString blankFileNotice(const QString& dataFile);

}  // namespace app
