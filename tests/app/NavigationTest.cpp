// Moving between the main window, the sales window and the sales details
// window, and ending the program from each.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.h"
#include "Application.h"
#include "Controls.h"
#include "PurchaseWindow.h"
#include "SalesDetailsWindow.h"
#include "SalesWindow.h"
#include "TempStore.h"

namespace {

// Counts how often a window is shown.
class ShowCounter : public QObject {
public:
    // The counter installs itself as an event filter on the window it is given; it is not the
    // window's child, so its owner decides how long it keeps counting.
    explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
    int shows = 0;

protected:
    // Counts each Show event and returns false so the event still reaches the window; the counter
    // only watches.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shows;
        return false;
    }
};

}  // namespace

// One script walks main, sales, details, sales, main, sales and details, then quits from the
// details window; the quit must end the program without showing main or sales again.
TEST(Navigation, SalesAndDetailsReplaceEachOtherAndQuitEndsTheProgramFromDetails) {
    TempStore store;
    MessageRecorder messages;
    app::Application program;
    // The windows are fetched through lambdas, so each step asks the program for its window at the
    // moment that step runs.
    auto main = [&] { return program.purchaseWindow(); };
    auto sales = [&] { return program.salesWindow(); };
    auto details = [&] { return program.salesDetailsWindow(); };
    std::unique_ptr<ShowCounter> mainShows, salesShows;

    // Each step gives a name, a condition built from activeAndVisible, and an action; the whole
    // script runs inside program.exec().
    UiScript user;
    user.step(
            "main", [&] { return activeAndVisible(main()); },
            [&] { control<QAction>(main(), "N5")->trigger(); })  // 【销售信息】
        .step(
            "sales", [&] { return activeAndVisible(sales()); },
            [&] {
                // Sales replaces main: main is hidden, not just covered, and sales is modal.
                EXPECT_FALSE(main()->isVisible());
                EXPECT_TRUE(sales()->isModal());
                control<QToolButton>(sales(), "SpeedButton2")->click();  // 销售明细
            })
        .step(
            "details", [&] { return activeAndVisible(details()); },
            [&] {
                EXPECT_FALSE(main()->isVisible());
                EXPECT_FALSE(sales()->isVisible());
                // Closing details returns to sales, which the next step's condition checks
                // together with details being hidden.
                control<QToolButton>(details(), "SpeedButton7")->click();  // 关闭窗口
            })
        .step(
            "sales again", [&] { return activeAndVisible(sales()) && !details()->isVisible(); },
            [&] {
                EXPECT_FALSE(main()->isVisible());
                control<QToolButton>(sales(), "SpeedButton7")->click();  // 关闭窗口
            })
        .step(
            "main again", [&] { return activeAndVisible(main()) && !sales()->isVisible(); },
            [&] { control<QAction>(main(), "N5")->trigger(); })
        .step(
            "sales once more", [&] { return activeAndVisible(sales()); },
            [&] { control<QAction>(sales(), "N2")->trigger(); })  // the menu's 销售明细
        .step(
            "details once more", [&] { return activeAndVisible(details()); },
            [&] {
                // The counters are attached only here, just before the quit click, so earlier
                // shows from moving back do not count.
                mainShows = std::make_unique<ShowCounter>(main());
                salesShows = std::make_unique<ShowCounter>(sales());
                QTest::mouseClick(control<QLabel>(details(), "Label1"),
                                  Qt::LeftButton);  // 【退出软件】
            });
    user.start();

    // An exit code of 0 means the quit ended the event loop normally; user.done() confirms that
    // every step ran.
    EXPECT_EQ(program.exec(), 0);
    EXPECT_TRUE(user.done());
    // If the last step never ran, the counters are null; the ASSERT stops the test before they are
    // dereferenced below.
    ASSERT_TRUE(mainShows && salesShows);
    EXPECT_EQ(mainShows->shows, 0);
    EXPECT_EQ(salesShows->shows, 0);
    EXPECT_FALSE(main()->isVisible());
    EXPECT_TRUE(messages.requests.isEmpty());
}

// The same five-step round trip runs once for each way of leaving: toolbar button, context-menu
// action and close box. Each round starts from the main window the previous round returned to.
TEST(Navigation, EveryWayOfLeavingAWindowReturnsToTheOneBefore) {
    TempStore store;
    MessageRecorder messages;
    app::Application program;
    auto main = [&] { return program.purchaseWindow(); };
    auto sales = [&] { return program.salesWindow(); };
    auto details = [&] { return program.salesDetailsWindow(); };

    struct Way {
        const char* name;
        std::function<void()> leaveDetails;
        std::function<void()> leaveSales;
    };
    const Way ways[] = {
        {"toolbar", [&] { control<QToolButton>(details(), "SpeedButton7")->click(); },
         [&] { control<QToolButton>(sales(), "SpeedButton7")->click(); }},
        {"context menu", [&] { control<QAction>(details(), "N10")->trigger(); },
         [&] { control<QAction>(sales(), "N10")->trigger(); }},
        {"close box", [&] { details()->close(); }, [&] { sales()->close(); }},
    };

    UiScript user;
    for (const Way& way : ways) {
        // The name is copied per round and used only to label that round's steps; the leave
        // actions are copied into the script as std::function values.
        const QString name = QString::fromUtf8(way.name);
        user.step(
                name + ": main", [&] { return activeAndVisible(main()); },
                [&] { control<QAction>(main(), "N5")->trigger(); })
            .step(
                name + ": sales", [&] { return activeAndVisible(sales()); },
                [&] { control<QToolButton>(sales(), "SpeedButton2")->click(); })
            .step(
                name + ": details", [&] { return activeAndVisible(details()); }, way.leaveDetails)
            .step(
                name + ": back in sales",
                [&] { return activeAndVisible(sales()) && !details()->isVisible(); },
                way.leaveSales)
            .step(
                name + ": back in main",
                [&] { return activeAndVisible(main()) && !sales()->isVisible(); }, [] {});
    }
    // then adds a last action after all rounds. N17 quits from the main window's menu, which is
    // what ends exec.
    user.then("quit from the menu",
              [&] { control<QAction>(main(), "N17")->trigger(); });  // 【退出软件】
    user.start();

    EXPECT_EQ(program.exec(), 0);
    EXPECT_TRUE(user.done());
    EXPECT_TRUE(messages.requests.isEmpty());
}

// Quitting from the sales window must end the program without main being shown on the way out; the
// counter is attached just before the click.
TEST(Navigation, QuitInTheSalesWindowEndsTheProgramWithoutShowingTheMainWindow) {
    TempStore store;
    MessageRecorder messages;
    app::Application program;
    std::unique_ptr<ShowCounter> mainShows;
    UiScript user;
    user.step(
            "main", [&] { return activeAndVisible(program.purchaseWindow()); },
            [&] { control<QAction>(program.purchaseWindow(), "N5")->trigger(); })
        .step(
            "sales", [&] { return activeAndVisible(program.salesWindow()); },
            [&] {
                mainShows = std::make_unique<ShowCounter>(program.purchaseWindow());
                QTest::mouseClick(control<QLabel>(program.salesWindow(), "Label1"), Qt::LeftButton);
            });
    user.start();
    EXPECT_EQ(program.exec(), 0);
    EXPECT_TRUE(user.done());
    ASSERT_TRUE(mainShows);
    EXPECT_EQ(mainShows->shows, 0);
}

// Escape must leave the sales window open and main still hidden.
TEST(Navigation, EscapeDoesNotLeaveTheSalesWindow) {
    TempStore store;
    MessageRecorder messages;
    app::Application program;
    UiScript user;
    user.step(
            "main", [&] { return activeAndVisible(program.purchaseWindow()); },
            [&] { control<QAction>(program.purchaseWindow(), "N5")->trigger(); })
        .step(
            "sales", [&] { return activeAndVisible(program.salesWindow()); },
            [&] { QTest::keyClick(program.salesWindow(), Qt::Key_Escape); })
        .then("still in sales", [&] {
            EXPECT_TRUE(program.salesWindow()->isVisible());
            EXPECT_FALSE(program.purchaseWindow()->isVisible());
            // Closing the hidden main window is what ends program.exec() here, with code 0.
            program.purchaseWindow()->close();  // the main window's close box
        });
    user.start();
    EXPECT_EQ(program.exec(), 0);
    EXPECT_TRUE(user.done());
}
