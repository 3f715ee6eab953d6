// The folder the program runs in: the user's data folder with --user-data,
// its blank data.mdb made at the first start and told once, else the folder
// it was started in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "Application.h"
#include "Connection.h"
#include "DataFile.h"
#include "Dataset.h"
#include "PurchaseWindow.h"
#include "Schema.h"
#include "StartFolder.h"
#include "Statement.h"

using app::StartFolder;

namespace {

// A home of the test's own, with XDG_DATA_HOME as given (unset when empty),
// and a working directory elsewhere; all put back afterwards.
class FreshHome {
public:
    // The old HOME and XDG_DATA_HOME are saved, along with whether XDG_DATA_HOME was set at all,
    // so the destructor can unset it instead of leaving it set to an empty value.
    explicit FreshHome(const QString& dataHome = {})
        : m_home(qgetenv("HOME")),
          m_dataHome(qgetenv("XDG_DATA_HOME")),
          m_hadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
          m_cwd(m_start.path()) {
        // With HOME pointing into the temporary folder, the default data folder under .local/share
        // is made inside it and never in the real home.
        qputenv("HOME", m_dir.path().toUtf8());
        if (dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", path(dataHome).toUtf8());
    }
    // The body runs before the members go, so the environment and the StartFolder state are back
    // before m_cwd restores the directory and the temporary folders are removed.
    ~FreshHome() {
        qputenv("HOME", m_home);
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_dataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        // A start without --user-data resets what inUserDataFolder reports for the tests that
        // follow.
        StartFolder().enter({"lantong"});  // no longer in a user data folder
    }
    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }
    QString startedIn() const { return m_start.path(); }

private:
    // m_start is declared before m_cwd, so its path exists when m_cwd is built from it; members
    // are destroyed in reverse order, so the directory is left before the folders are deleted.
    QTemporaryDir m_dir, m_start;
    QByteArray m_home, m_dataHome;
    bool m_hadDataHome;
    WorkingDirectory m_cwd;
};

// The arguments of a start from the menu: the program name and --user-data.
const QStringList kMenuStart = {"lantong", "--user-data"};

// Counts the goods rows through a connection of its own, to show that a later start opened the
// existing file and did not replace it with a blank one.
int goodsCount(const QString& file) {
    store::Connection conn;
    conn.setConnectionString(store::Connection::connectionStringFor(file));
    conn.open();
    store::Dataset goods(conn, store::Statement::table(store::Tables::Goods));
    goods.open();
    return goods.rowCount();
}

}  // namespace

TEST(StartFolder, TheMenuStartMakesABlankFileInTheUserDataFolderOnceAndOpensItLater) {
    // With XDG_DATA_HOME unset, the folder is HOME/.local/share/lantong; with XDG_DATA_HOME set to
    // HOME/数据, it is 数据/lantong under the home.
    const struct {
        const char* name;
        const char* dataHome;  // relative to the home; empty: XDG_DATA_HOME unset
        const char* folder;
    } cases[] = {
        {"default", "", ".local/share/lantong"},
        {"XDG_DATA_HOME", "数据", "数据/lantong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHome home(c.dataHome);
        const QString folder = home.path(c.folder);
        const QString file = folder + "/data.mdb";

        StartFolder first;
        first.enter(kMenuStart);
        EXPECT_TRUE(first.failure().isEmpty()) << first.failure().toStdString();
        EXPECT_TRUE(first.createdBlankFile());
        EXPECT_TRUE(StartFolder::inUserDataFolder());
        EXPECT_EQ(QDir::currentPath(), folder);
        store::DataFile::verify(file, store::DataFile::Depth::Full);
        // Hidden files are listed too, so a temporary file left beside data.mdb would also fail
        // this check.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"data.mdb"});

        // The shop's work is kept: a later start opens the same file.
        {
            store::Connection conn;
            conn.setConnectionString(store::Connection::connectionStringFor(file));
            conn.open();
            // One row goes in through a connection scoped to this block, so the file is closed
            // before the second start and that start must find the row.
            conn.exec("insert into 表1 (商品编码) values ('A1')");
        }
        // Going back to the start folder makes the second enter change the directory itself.
        QDir::setCurrent(home.startedIn());
        StartFolder later;
        later.enter(kMenuStart);
        EXPECT_FALSE(later.createdBlankFile());
        EXPECT_TRUE(later.failure().isEmpty());
        EXPECT_EQ(QDir::currentPath(), folder);
        EXPECT_EQ(goodsCount(file), 1);
    }
}

TEST(StartFolder, WithoutTheOptionTheProgramStaysInTheFolderItWasStartedIn) {
    FreshHome home;
    StartFolder folder;
    folder.enter({"lantong", "-platform", "offscreen"});
    // The started-in path is made canonical, because the working directory is reported in that
    // form even when the temporary path passes through a link.
    EXPECT_EQ(QDir::currentPath(), QFileInfo(home.startedIn()).canonicalFilePath());
    EXPECT_FALSE(folder.createdBlankFile());
    EXPECT_FALSE(StartFolder::inUserDataFolder());
    EXPECT_FALSE(QFileInfo::exists(home.path(".local/share/lantong")));
    EXPECT_FALSE(QFileInfo::exists(home.startedIn() + "/data.mdb"));
}

TEST(StartFolder, AFolderThatCannotBeMadeEndsTheStartWithTheApplicationErrorBox) {
    // XDG_DATA_HOME names a plain file, so the folder occupied/lantong cannot be made under it.
    FreshHome home("occupied");
    {
        QFile f(home.path("occupied"));  // a file where the folder should go
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    MessageRecorder messages;
    StartFolder folder;
    folder.enter(kMenuStart);
    EXPECT_FALSE(folder.createdBlankFile());
    // reportFailure is true here because enter failed, and it shows exactly one critical box that
    // names the folder it could not make.
    EXPECT_TRUE(folder.reportFailure());
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.requests[0].title, "Application Error");
    EXPECT_EQ(messages.requests[0].icon, listui::Messages::Icon::Critical);
    EXPECT_TRUE(messages.requests[0].text.contains(home.path("occupied/lantong")))
        << messages.requests[0].text.toStdString();
    EXPECT_EQ(QDir::currentPath(), QFileInfo(home.startedIn()).canonicalFilePath());
}

TEST(StartFolder, TheFirstStartSaysWhereTheNewFileIsOnceTheMainWindowIsUpAndLaterStartsDoNot) {
    FreshHome home;
    const QString file = home.path(".local/share/lantong/data.mdb");
    // Both runs share one home: the first start makes the file and tells the user, and the second
    // finds the file and must stay silent.
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "first start" : "second start");
        MessageRecorder messages;
        StartFolder folder;
        folder.enter(kMenuStart);
        app::Application program;
        bool shownWithWindow = false;
        UiScript user;
        // The first step waits for the main window; the second waits for the box on the first run
        // only, notes whether the window was already visible, then closes the window so exec
        // returns.
        user.step(
                "main window active", [&] { return activeAndVisible(program.purchaseWindow()); },
                [] {})
            .step(
                "the box, if any", [&] { return !first || !messages.requests.isEmpty(); },
                [&] {
                    shownWithWindow = program.purchaseWindow()->isVisible();
                    program.purchaseWindow()->close();
                });
        // The notice is set up before exec, so it can only appear once the main window has shown;
        // the script checks that it came with the window.
        folder.tellOnceShown(program);
        user.start();
        EXPECT_EQ(program.exec(), 0);
        EXPECT_TRUE(user.done()) << user.timedOut().toStdString();
        if (first) {
            messages.expectOne(app::blankFileNotice(file), listui::Messages::Buttons::Ok,
                               listui::Messages::Icon::Information);
            EXPECT_TRUE(shownWithWindow);
            EXPECT_TRUE(app::blankFileNotice(file).contains(file));
        } else {
            messages.expectNone();
        }
    }
}
