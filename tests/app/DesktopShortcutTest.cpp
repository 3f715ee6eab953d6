// The desktop launcher written at every start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "DesktopShortcut.h"
#include "PurchaseWindow.h"
#include "StartFolder.h"
#include "TempStore.h"

using app::PurchaseWindow;

namespace {

// A home folder of the test's own for the time of one test.
class Home {
public:
    // Members are built in declaration order, so m_dir exists before the body reads its path. HOME
    // is then pointed at it, and every launcher path in these tests resolves inside the temporary
    // folder. The destructor restores HOME before the folder itself is removed.
    Home() : m_previous(qgetenv("HOME")) { qputenv("HOME", m_dir.path().toUtf8()); }
    ~Home() { qputenv("HOME", m_previous); }
    // An empty `relative` gives the folder itself; otherwise it is joined with one slash, e.g.
    // "Desktop/x.desktop" gives "<tmp>/Desktop/x.desktop".
    QString path(const QString& relative = {}) const {
        return relative.isEmpty() ? m_dir.path() : m_dir.path() + u'/' + relative;
    }
    // Missing parent folders are made first, so nested names such as ".config/user-dirs.dirs" can
    // be written. A failed open ends only this helper, through ASSERT_TRUE in a void function.
    void write(const QString& relative, const QByteArray& bytes) const {
        QFileInfo info(path(relative));
        QDir().mkpath(info.absolutePath());
        QFile f(info.filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// Yields an empty map when the file cannot be read or its first non-empty line is not the group
// header, so every value() below is empty and the checks fail instead of crashing. Each line
// splits at its first '=', so values may hold '='. Lines without one, or starting with one, are
// dropped, and a repeated key keeps its last value.
QMap<QString, QString> readEntry(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QMap<QString, QString> keys;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.value(0) != "[Desktop Entry]") return {};
    for (const QString& line : lines.mid(1)) {
        const int eq = line.indexOf(u'=');
        if (eq > 0) keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// The launcher's file name in whichever desktop folder is used. Its Name value is the same text
// without ".desktop".
const QString kLauncher = QStringLiteral("岚桐进销存管理软件（旗舰版）.desktop");

}  // namespace

// An old launcher with another Exec already lies on the desktop; the window's creation must
// replace it, not keep it.
TEST(DesktopShortcut, StartingWritesTheLauncherOverAnOldOne) {
    Home home;
    home.write("Desktop/" + kLauncher, "[Desktop Entry]\nExec=/old/program\n");
    TempStore store;
    PurchaseWindow main;  // its creation writes the launcher

    const QString file = home.path("Desktop/" + kLauncher);
    const auto entry = readEntry(file);
    const QString exe = QCoreApplication::applicationFilePath();
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Name"), "岚桐进销存管理软件（旗舰版）");
    // A start with no options gives just the quoted executable path, with no arguments after it.
    EXPECT_EQ(entry.value("Exec"), '"' + exe + '"');
    EXPECT_EQ(entry.value("Path"), QFileInfo(exe).absolutePath());
    EXPECT_TRUE(QFileInfo(file).isExecutable());
    const QString icon = entry.value("Icon");
    EXPECT_TRUE(icon.startsWith(home.path())) << icon.toStdString();
    // A path QImage cannot load gives a null size, so this also checks that the icon file exists
    // and is readable.
    EXPECT_EQ(QImage(icon).size(), QSize(128, 128));
}

// The user-dirs file names the desktop through "$HOME". The launcher appearing in "桌面" shows that
// the variable was expanded against the test's home.
TEST(DesktopShortcut, GoesToTheDesktopFolderTheUserNamed) {
    Home home;
    QDir().mkpath(home.path("桌面"));
    home.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    app::writeDesktopShortcut();
    EXPECT_TRUE(QFile::exists(home.path("桌面/" + kLauncher)));
}

// Two cases in turn: no Desktop folder at all, then a plain file named Desktop. Neither may create
// the launcher or send any message to the user.
TEST(DesktopShortcut, WithoutADesktopFolderNothingIsWrittenAndNothingSaid) {
    Home home;
    MessageRecorder messages;
    app::writeDesktopShortcut();
    home.write("Desktop", "a file where the folder should be");
    app::writeDesktopShortcut();
    EXPECT_FALSE(QFile::exists(home.path("Desktop/" + kLauncher)));
    EXPECT_TRUE(messages.requests.isEmpty());
}

TEST(DesktopShortcut, TheExecutablePathIsQuotedAsOneArgument) {
    // As the file holds them: the quoting rule's backslashes are doubled again
    // by the string escapes, and "%" is doubled.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/lantong/lantong", R"("/opt/lantong/lantong")"},
        {"/home/王 五/岚桐/lantong", R"("/home/王 五/岚桐/lantong")"},
        {"/tmp/a$b/lantong", R"("/tmp/a\\$b/lantong")"},
        {"/tmp/a\"b`c/lantong", R"("/tmp/a\\"b\\`c/lantong")"},
        {"/tmp/a\\b/lantong", R"("/tmp/a\\\\b/lantong")"},
        {"/tmp/100%/lantong", R"("/tmp/100%%/lantong")"},
    };
    // The path is streamed into the failure so the case that broke is named.
    for (const auto& c : cases)
        EXPECT_EQ(app::desktopExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec))
            << c.path;
}

// Entering with --user-data changes the current folder, so the previous one is set again
// afterwards. A plain enter then follows so later tests start as an ordinary start would. The
// launcher must carry the option after the quoted path and name the user data folder as its Path.
TEST(DesktopShortcut, AStartInTheUserDataFolderWritesALauncherThatStartsItThereAgain) {
    Home home;
    QDir().mkpath(home.path("Desktop"));
    const QString previous = QDir::currentPath();
    app::StartFolder folder;
    folder.enter({"lantong", "--user-data"});
    app::writeDesktopShortcut();
    QDir::setCurrent(previous);
    app::StartFolder().enter({"lantong"});

    const auto entry = readEntry(home.path("Desktop/" + kLauncher));
    EXPECT_EQ(entry.value("Exec"),
              '"' + QCoreApplication::applicationFilePath() + QStringLiteral("\" --user-data"));
    EXPECT_EQ(entry.value("Path"), home.path(".local/share/lantong"));
}
