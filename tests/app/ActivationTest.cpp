// A list window reloads when it becomes active coming from another window of
// the program, and not when it comes back from a message box or another
// application.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "ActivationTracker.h"
#include "AppTestSupport.h"
#include "Application.h"
#include "CompanyDialog.h"
#include "Controls.h"
#include "Messages.h"
#include "PurchaseWindow.h"
#include "SalesDetailsWindow.h"
#include "SalesWindow.h"
#include "TempStore.h"

using sales::SalesDetailsWindow;
using sales::SalesWindow;

using company::CompanyDialog;

namespace {

qint64 addGoods(TempStore& store, const QString& code) {
    return store.insertGoods(code, QStringLiteral("商品") + code, 1, 1);
}

qint64 addSale(TempStore& store, const QString& code) {
    return store.insert(QStringLiteral("表3"), {{QStringLiteral("商品编码"), code}});
}

}  // namespace

// Each step adds a record and then leaves for another window of the program, so the count on
// return shows whether the list reloaded. Goods A, added before the company window, makes the main
// list 1. Goods A and B make the sales list 2, and A to D make it 4.
TEST(Activation, ListsReloadWhenReturningFromAnotherWindowOfTheProgram) {
    TempStore store;
    // Catches every message the program asks to show; the test ends by requiring that none were
    // asked for.
    MessageRecorder messages;
    app::Application program;
    // The lambdas ask the program again on each call, so a window is looked up when a step runs
    // rather than when the script is built.
    auto main = [&] { return program.purchaseWindow(); };
    auto sales = [&] { return program.salesWindow(); };
    auto details = [&] { return program.salesDetailsWindow(); };

    UiScript user;
    user.step(
            "main", [&] { return activeAndVisible(main()); },
            [&] {
                EXPECT_EQ(gridRows(main()), 0);
                addGoods(store, "A");
                // The company window runs modally, and the script keeps going inside that modal
                // run because UiScript posts each action from a timer of its own.
                control<QAction>(main(), "N4")->trigger();  // 【基本资料】, modal
            })
        .step(
            "company window", [&] { return activeAndVisible(program.companyDialog()); },
            [&] { control<QPushButton>(program.companyDialog(), "Button2")->click(); })  // 取消
        .step(
            "main after the company window", [&] { return activeAndVisible(main()); },
            [&] {
                EXPECT_EQ(gridRows(main()), 1);
                addGoods(store, "B");
                control<QAction>(main(), "N5")->trigger();
            })
        .step(
            "sales", [&] { return activeAndVisible(sales()); },
            [&] {
                // Goods A and B exist by now; the sale added below goes to 表3 and does not change
                // this count.
                EXPECT_EQ(gridRows(sales()), 2);
                EXPECT_TRUE(sales()->exportStaging().isOpen());  // 表5 with the others
                addSale(store, "A");
                addGoods(store, "C");
                control<QToolButton>(sales(), "SpeedButton2")->click();
            })
        .step(
            "details", [&] { return activeAndVisible(details()); },
            [&] {
                // One row: the single sale for A. Goods C, added alongside it, is not counted in
                // this list.
                EXPECT_EQ(gridRows(details()), 1);
                addSale(store, "B");
                addGoods(store, "D");
                control<QToolButton>(details(), "SpeedButton7")->click();
            })
        .step(
            "sales after details", [&] { return activeAndVisible(sales()); },
            [&] {
                // Four goods, A to D. Sale B, added in the details step, does not add to this
                // count.
                EXPECT_EQ(gridRows(sales()), 4);
                // The sales dataset was reopened as the append target, not loaded.
                EXPECT_TRUE(sales()->saleTarget().isOpen());
                EXPECT_EQ(sales()->saleTarget().statement(),
                          store::Statement::emptyOf(QStringLiteral("表3")));
                addGoods(store, "E");
                control<QToolButton>(sales(), "SpeedButton7")->click();
            })
        .step(
            "main after sales", [&] { return activeAndVisible(main()); },
            [&] {
                // Goods E, added just before leaving sales, brings the count to 5.
                EXPECT_EQ(gridRows(main()), 5);
                main()->close();
            });
    // start only arms the script's timer, and the steps run inside exec. Closing the main window
    // lets exec return 0. A step that times out makes exec return 99 instead.
    user.start();
    EXPECT_EQ(program.exec(), 0);
    EXPECT_TRUE(user.done());
    EXPECT_TRUE(messages.requests.isEmpty());
}

// Goods A is added before each trip away, yet the list stays at 0 every time. Only the 刷新信息 button
// brings it to 1.
TEST(Activation, AMessageBoxOrAnotherApplicationReloadsNothing) {
    TempStore store;
    app::Application program;
    auto main = [&] { return program.purchaseWindow(); };
    QMessageBox* box = nullptr;

    UiScript user;
    user.step(
            "main", [&] { return activeAndVisible(main()); },
            [&] {
                EXPECT_EQ(gridRows(main()), 0);
                addGoods(store, "A");
                // A real box: the window system moves the focus to it and back.
                listui::Messages::show(main(), QStringLiteral("你好"));
            })
        .step(
            "the box",
            [&] {
                // The box is found as the active modal widget on each poll, and the pointer is
                // kept for the action that follows.
                box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box && activeAndVisible(box);
            },
            [&] {
                EXPECT_EQ(box->text(), "你好");
                box->buttons().front()->click();
            })
        .step(
            "box gone", [&] { return !QApplication::activeModalWidget(); },
            [&] { main()->activateWindow(); })
        .step(
            "main after the box", [&] { return activeAndVisible(main()); },
            [&] {
                // Still 0: coming back from the box did not reload, although goods A exists.
                EXPECT_EQ(gridRows(main()), 0);
                // Off to another application and back.
                QApplication::setActiveWindow(nullptr);
            })
        .step(
            "another application", [&] { return QApplication::activeWindow() == nullptr; },
            [&] { QApplication::setActiveWindow(main()); })
        .step(
            "main after the other application", [&] { return activeAndVisible(main()); },
            [&] {
                // Still 0 after regaining activation from having no active window at all.
                EXPECT_EQ(gridRows(main()), 0);
                control<QToolButton>(main(), "SpeedButton5")->click();  // 刷新信息
                EXPECT_EQ(gridRows(main()), 1);
                main()->close();
            });
    user.start();
    EXPECT_EQ(program.exec(), 0);
    EXPECT_TRUE(user.done());
}

// A window registered with ActivationTracker counts as a program window even after it is
// destroyed. Returning from it therefore reloads the list, so goods A shows as 1.
TEST(Activation, AClosedProgramWindowCountsAsAnotherWindow) {
    TempStore store;
    MessageRecorder messages;
    app::Application program;
    auto main = [&] { return program.purchaseWindow(); };
    std::unique_ptr<QWidget> preview;

    UiScript user;
    user.step(
            "main", [&] { return activeAndVisible(main()); },
            [&] {
                addGoods(store, "A");
                // Stands for a print preview, which registers itself.
                preview = std::make_unique<QWidget>();
                listui::ActivationTracker::instance().registerWindow(preview.get());
                preview->show();
                preview->activateWindow();
            })
        .step(
            "preview", [&] { return activeAndVisible(preview.get()); },
            [&] {
                // The preview is destroyed before the main window is activated, so the window
                // being returned from no longer exists.
                preview.reset();
                main()->activateWindow();
            })
        .step(
            "main after the preview", [&] { return activeAndVisible(main()); },
            [&] {
                EXPECT_EQ(gridRows(main()), 1);
                main()->close();
            });
    user.start();
    EXPECT_EQ(program.exec(), 0);
    EXPECT_TRUE(user.done());
}

namespace {

// Replaces hidePanels with a counter, so a test can see whether becomeActive got as far as that
// step.
template <class Form>
class CountingPanels : public Form {
public:
    int hidden = 0;

protected:
    void hidePanels() override { ++hidden; }
};

// The first activation succeeds and hides the panels once. With the database file moved away,
// activation shows one critical 提示 message naming data.mdb, leaves the grid empty and stops before
// hiding the panels. After the file is restored and a goods record and a sale are added,
// activation reloads one row and hides the panels a second time.
template <class Form>
void checkFailedReload() {
    TempStore store;
    MessageRecorder messages;
    CountingPanels<Form> form;
    form.becomeActive();
    EXPECT_EQ(form.hidden, 1);
    ASSERT_TRUE(messages.requests.isEmpty());

    // ASSERT stops the check if the rename fails, since the failure steps below depend on the file
    // being gone.
    ASSERT_TRUE(QFile::rename(store.dbPath(), store.dbPath() + ".away"));
    form.becomeActive();
    EXPECT_EQ(form.hidden, 1);  // the error ends the handler
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.requests[0].title, "提示");
    EXPECT_EQ(messages.requests[0].icon, listui::Messages::Icon::Critical);
    EXPECT_TRUE(messages.requests[0].text.contains("data.mdb"));
    EXPECT_EQ(gridRows(&form), 0);

    ASSERT_TRUE(QFile::rename(store.dbPath() + ".away", store.dbPath()));
    addGoods(store, "A");
    addSale(store, "A");
    form.becomeActive();
    EXPECT_EQ(form.hidden, 2);
    EXPECT_EQ(gridRows(&form), 1);
}

}  // namespace

// Runs the same check for both window classes; each SCOPED_TRACE labels failures with the class
// under test.
TEST(Activation, BecomingActiveHidesThePanelsUnlessTheReloadFails) {
    {
        SCOPED_TRACE("sales window");
        checkFailedReload<SalesWindow>();
    }
    {
        SCOPED_TRACE("sales details window");
        checkFailedReload<SalesDetailsWindow>();
    }
}
