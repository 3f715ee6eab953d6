/*
 * Composes and writes the desktop launcher. writeDesktopShortcut finds the desktop and icon
 * folders and saves the icon. desktopEntry builds the text, quoting the executable through
 * desktopExecArgument and escaping each other value through stringValue. The file is written whole
 * and marked executable. An installed copy, or a missing desktop folder, writes nothing.
 */
#include "DesktopShortcut.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "Pictures.h"
#include "StartFolder.h"

namespace app {
namespace {

const QString kName = QStringLiteral("岚桐进销存管理软件（旗舰版）");

// The escapes of a string value in a desktop entry.
QString stringValue(QString s) {
    // The backslash is doubled first; done later, it would also double the backslashes just put in
    // for newlines, tabs and returns.
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\n', QStringLiteral("\\n"));
    s.replace(u'\t', QStringLiteral("\\t"));
    s.replace(u'\r', QStringLiteral("\\r"));
    return s;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes a temporary file and renames it into place only on commit, so a failed
    // write leaves an older launcher as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(bytes);
    return f.commit();
}

}  // namespace

QString desktopShortcutName() {
    return kName + QStringLiteral(".desktop");
}

QString desktopExecArgument(const QString& path) {
    QString quoted;
    for (QChar c : path) {
        // Inside double quotes these four characters each take a backslash, which the string
        // escapes then double. For /a/$b: quoted is /a/\$b, the argument is "/a/\$b", and the
        // written text is "/a/\\$b".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    // The quoting is read after the string escapes, and "%" starts a field code.
    return stringValue(u'"' + quoted + u'"').replace(u'%', QStringLiteral("%%"));
}

QString desktopEntry(const QString& executable, const QString& iconFile, const QString& folder,
                     const QString& option) {
    QString exec = desktopExecArgument(executable);
    if (!option.isEmpty()) exec += u' ' + stringValue(option);
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Version=1.0\n"
               "Name=%1\n"
               "Exec=%2\n"
               "Path=%3\n"
               "Icon=%4\n"
               "Terminal=false\n")
        .arg(stringValue(kName), exec, stringValue(folder), stringValue(iconFile));
}

void writeDesktopShortcut() {
    // Installed, the package's menu entry is the launcher: one written here
    // would stay behind, dead, after the package is removed.
    if (StartFolder::installed()) return;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) return;

    const QString iconDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/icons");
    const QString iconFile = iconDir + QStringLiteral("/lantong.png");
    // The icon is saved only when its folder exists or could be made; the entry names the icon
    // file in either case.
    if (QDir().mkpath(iconDir)) listui::Pictures::iconPixmap(128).save(iconFile, "PNG");

    const QString path = desktop + u'/' + desktopShortcutName();
    const QString executable = QCoreApplication::applicationFilePath();
    // Started in the user's data folder, the launcher starts there again with that folder's
    // option; otherwise it starts in the executable's own folder.
    const QString text =
        StartFolder::inUserDataFolder() ? desktopEntry(executable, iconFile, StartFolder::userDataFolder(),
                                StartFolder::userDataOption())
                 : desktopEntry(executable, iconFile, QFileInfo(executable).absolutePath());
    // Desktops start only launchers marked executable.
    if (writeFile(path, text.toUtf8()))
        QFile::setPermissions(
            path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

}  // namespace app
