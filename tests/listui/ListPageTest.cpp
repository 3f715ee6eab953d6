// The list page: one command table making the toolbar and the context menu,
// the search panel made from its rows, and the reload list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "Busy.h"
#include "Controls.h"
#include "FloatingPanel.h"
#include "ListFrame.h"
#include "ListPage.h"
#include "ListuiSupport.h"
#include "RecordGrid.h"

namespace {

using listui::Command;
using listui::Pictures::Tool;
namespace Col = store::Columns;

// A window of its own with one list page over the goods.
class PageWindow : public QWidget {
public:
    explicit PageWindow(ListFixture& list) {
        frame = new listui::ListFrame(this);
        page = new listui::ListPage(this, frame, list.connection);
        page->showList(*list.dataset, listui::purchaseColumns());
        page->addCommands<PageWindow>(this, 24,
                                      {{"甲", "甲项", Tool::Add, "N1", &PageWindow::first},
                                       {},
                                       {"乙", "乙项", Tool::Search, "N3", &PageWindow::second},
                                       {nullptr, "丙项", Tool::Close, "N4", &PageWindow::first}});
        page->addSearchPanel(store::Tables::Goods,
                             {"Panel5",
                              {224, 168},
                              {481, 97},
                              {456, 8},
                              "Image3",
                              listui::FieldFace::Bordered,
                              "Button4",
                              {400, 38}},
                             {{"Edit13", "商品编码", Col::Code, 80, 40, 121},
                              {"Edit14", "商品名称", Col::Name, 272, 40, 121}});
        page->setReloads({{list.dataset.get(), store::Statement::table(store::Tables::Goods)}});
    }

    void first() { calls << QStringLiteral("first") + (fromMenu() ? "/menu" : "/toolbar"); }
    void second() { calls << QStringLiteral("second") + (fromMenu() ? "/menu" : "/toolbar"); }
    bool fromMenu() const { return listui::fromContextMenu(sender()); }

    listui::ListFrame* frame;
    listui::ListPage* page;
    QStringList calls;
};

}  // namespace

TEST(ListPage, OneCommandTableMakesTheToolbarAndTheMenu) {
    ListFixture list;
    list.open();
    PageWindow w(list);

    // Toolbar buttons are numbered by their place; separators and menu-only
    // rows take none.
    EXPECT_EQ(control<QToolButton>(w, "SpeedButton1")->text(), u8("甲"));
    EXPECT_EQ(control<QToolButton>(w, "SpeedButton2")->text(), u8("乙"));
    EXPECT_EQ(control<QToolButton>(w, "SpeedButton2")->x(), 24 + 112);
    EXPECT_EQ(w.findChild<QToolButton*>(QStringLiteral("SpeedButton3")), nullptr);

    QStringList items;
    for (QAction* a : control<QMenu>(w, "PopupMenu1")->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + a->text());
    EXPECT_EQ(items, QStringList({"N1甲项", "-", "N3乙项", "N4丙项"}));

    // A button and its menu item call the same slot, which can tell them apart.
    control<QToolButton>(w, "SpeedButton1")->click();
    control<QAction>(w, "N1")->trigger();
    control<QAction>(w, "N3")->trigger();
    control<QToolButton>(w, "SpeedButton2")->click();
    control<QAction>(w, "N4")->trigger();
    EXPECT_EQ(w.calls, QStringList({"first/toolbar", "first/menu", "second/menu", "second/toolbar",
                                    "first/menu"}));
}

TEST(ListPage, TheSearchPanelSearchesTheColumnOfItsOneFilledField) {
    ListFixture list;
    list.store.insertGoods(QStringLiteral("A1"), u8("铅笔"), 1, 1);
    list.store.insertGoods(QStringLiteral("B2"), u8("钢笔"), 1, 1);
    list.open();
    MessageRecorder messages;
    PageWindow w(list);
    w.show();

    listui::SearchPanel* search = w.page->searchPanel();
    auto* code = control<QLineEdit>(w, "Edit13");
    auto* name = control<QLineEdit>(w, "Edit14");
    code->setText(QStringLiteral("left over"));
    search->open();
    EXPECT_TRUE(control<listui::FloatingPanel>(w, "Panel5")->isVisible());
    EXPECT_TRUE(code->text().isEmpty());  // opening empties the fields

    name->setText(u8("钢"));
    control<QPushButton>(w, "Button4")->click();
    EXPECT_EQ(list.columnTexts(Col::Code), QStringList({"B2"}));

    code->setText(QStringLiteral("A"));  // two fields filled: nothing happens
    control<QPushButton>(w, "Button4")->click();
    EXPECT_EQ(list.columnTexts(Col::Code), QStringList({"B2"}));

    w.page->reload();  // the reload list brings the whole table back
    EXPECT_EQ(list.columnTexts(Col::Code), QStringList({"A1", "B2"}));
    search->hide();
    EXPECT_FALSE(control<listui::FloatingPanel>(w, "Panel5")->isVisible());
    messages.expectNone();
}

// Becoming active again with nothing changed in the file reads no row, yet
// shows what a reload shows; any change, by another connection, by this one
// or by swapping the file, makes it read the rows again.
TEST(ListPage, AReloadReadsTheRowsOnlyWhenTheFileChanged) {
    ListFixture list;
    list.store.insertGoods(QStringLiteral("A1"), u8("笔"), 2, 10);
    list.store.insertGoods(QStringLiteral("A2"), u8("尺"), 3, 5);
    list.store.insertGoods(QStringLiteral("A3"), u8("本"), 4, 1);
    list.dataset = std::make_unique<store::Dataset>(list.connection);
    PageWindow w(list);
    w.page->open();
    EXPECT_EQ(list.columnTexts(Col::Code), QStringList({"A1", "A2", "A3"}));

    listui::RecordGrid* grid = control<listui::RecordGrid>(w, "DBGridEh1");
    const auto moveAway = [&] {
        list.dataset->moveTo(2);
        grid->selectRow(2);
        list.dataset->edit();
        list.dataset->setText(Col::Name, u8("改了一半"));
    };
    const auto expectAsReloaded = [&](bool skipped, const QStringList& codes) {
        SCOPED_TRACE(skipped ? "skipped" : "read");
        EXPECT_EQ(w.page->lastReloadSkipped(), skipped);
        EXPECT_EQ(list.columnTexts(Col::Code), codes);
        EXPECT_EQ(list.dataset->currentRow(), 1);
        EXPECT_EQ(list.dataset->state(), store::Dataset::State::Browse);
        EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());
        EXPECT_EQ(list.dataset->statement(), store::Statement::table(store::Tables::Goods));
        EXPECT_EQ(list.connection.connectionString(), store::Connection::currentConnectionString());
    };

    // The first activation after the start finds what the start read.
    moveAway();
    // A row in edit is no snapshot of the file.
    EXPECT_EQ(w.page->unchangedWholeTable(store::Tables::Goods), nullptr);
    w.page->reload();
    expectAsReloaded(true, {"A1", "A2", "A3"});
    EXPECT_EQ(w.page->unchangedWholeTable(store::Tables::Goods), list.dataset.get());
    EXPECT_EQ(w.page->unchangedWholeTable(store::Tables::Sales), nullptr);

    // Another connection adds a row.
    moveAway();
    list.store.insertGoods(QStringLiteral("A4"), u8("刀"), 1, 1);
    list.dataset->cancel();
    EXPECT_EQ(w.page->unchangedWholeTable(store::Tables::Goods), nullptr);
    w.page->reload();
    expectAsReloaded(false, {"A1", "A2", "A3", "A4"});
    w.page->reload();
    expectAsReloaded(true, {"A1", "A2", "A3", "A4"});

    // This connection deletes one.
    list.dataset->moveTo(1);
    list.dataset->deleteCurrent();
    w.page->reload();
    expectAsReloaded(false, {"A1", "A3", "A4"});

    // A search replaced the statement.
    list.dataset->replaceStatement(
        store::Statement::containing(store::Tables::Goods, Col::Code, QStringLiteral("3")));
    EXPECT_EQ(w.page->unchangedWholeTable(store::Tables::Goods), nullptr);
    w.page->reload();
    expectAsReloaded(false, {"A1", "A3", "A4"});

    // Another file took the place of data.mdb.
    {
        ListFixture other;  // its own folder and file
        other.store.insertGoods(QStringLiteral("B1"), u8("伞"), 1, 1);
        const QString otherFile = other.store.dbPath();
        ASSERT_TRUE(QFile::remove(list.store.dbPath()));
        ASSERT_TRUE(QFile::copy(otherFile, list.store.dbPath()));
    }
    QDir::setCurrent(list.store.dir());
    w.page->reload();
    expectAsReloaded(false, {"B1"});
}

TEST(ListPage, ReadingAndSearchingShowTheWaitCursorWhileTheRowsAreRead) {
    ListFixture list;
    list.store.insertGoods(QStringLiteral("A1"), u8("笔"), 2, 10);
    list.store.insertGoods(QStringLiteral("B2"), u8("尺"), 3, 5);
    list.dataset = std::make_unique<store::Dataset>(list.connection);
    PageWindow w(list);
    w.setObjectName(QStringLiteral("MainForm"));
    std::vector<bool> waitingWhileRead;
    QObject::connect(list.dataset.get(), &store::Dataset::reset, [&] {
        const QCursor* c = QApplication::overrideCursor();
        waitingWhileRead.push_back(c && c->shape() == Qt::WaitCursor);
    });
    listui::BusyCursor::clearShown();

    // The first reading cannot know how long it takes: it says it waits.
    w.page->open();
    ASSERT_EQ(waitingWhileRead, std::vector<bool>{true});
    EXPECT_EQ(listui::BusyCursor::shownFor(), QStringList{u8("MainForm 读取")});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // and no longer after it

    w.page->searchPanel()->open();
    control<QLineEdit>(w, "Edit13")->setText(QStringLiteral("B"));
    // The time the cursor was set, which the benches measure from the click,
    // falls within the click, before the rows are read.
    std::chrono::steady_clock::time_point setBeforeRead;
    const auto stamp = QObject::connect(list.dataset.get(), &store::Dataset::aboutToReset,
                                        [&] { setBeforeRead = listui::BusyCursor::lastShownAt(); });
    const auto clicked = std::chrono::steady_clock::now();
    control<QPushButton>(w, "Button4")->click();
    QObject::disconnect(stamp);
    EXPECT_GE(setBeforeRead, clicked);
    EXPECT_LE(setBeforeRead, std::chrono::steady_clock::now());
    {
        // A command within a command: the cursor appeared with the outer one.
        const listui::BusyCursor outer(u8("数据导出"));
        const auto appeared = listui::BusyCursor::lastShownAt();
        EXPECT_GE(appeared, setBeforeRead);
        const listui::BusyCursor inner(u8("数据导出"));
        EXPECT_EQ(listui::BusyCursor::lastShownAt(), appeared);
    }
    EXPECT_EQ(list.columnTexts(Col::Code), QStringList{"B2"});
    ASSERT_GE(waitingWhileRead.size(), 2u);
    EXPECT_EQ(std::count(waitingWhileRead.begin(), waitingWhileRead.end(), false), 0);
    EXPECT_TRUE(listui::BusyCursor::shownFor().contains(u8("查询")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Off the UI thread: the windows keep painting, input is held back, a slow
// work shows its progress with 取消, and a cancel or a failure comes back to
// the caller.
TEST(ListPage, BusyWorkRunsOffTheUiThreadAndCanBeCancelled) {
    QWidget window;
    window.show();
    listui::setBusyDialogDelay(0);
    const std::thread::id ui = std::this_thread::get_id();

    // A work that ends by itself: done, on a thread of its own.
    std::thread::id ranOn;
    EXPECT_TRUE(listui::runBusy(&window, u8("打印"), u8("正在读取…"),
                                [&] { ranOn = std::this_thread::get_id(); }));
    EXPECT_NE(ranOn, ui);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Its failure is thrown again on the UI thread.
    EXPECT_THROW(listui::runBusy(&window, u8("打印"), u8("正在读取…"),
                                 [] { throw std::runtime_error("disk"); }),
                 std::runtime_error);

    // A work that runs until stopped: the dialog shows, a click on a window
    // meanwhile reaches nothing, and 取消 stops it.
    std::atomic<bool> stop = false;
    int clicksReached = 0;
    auto* button = new QPushButton(&window);
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicksReached; });
    button->show();
    bool dialogSeen = false, cursorSeen = false;
    QTimer::singleShot(50, [&] {
        // As the user clicks: through the window, then to the widget under the pointer.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&window, button->rect().center()));
        auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("BusyProgress"));
        dialogSeen = dialog && dialog->isVisible() && dialog->windowTitle() == u8("数据导出");
        const QCursor* c = QApplication::overrideCursor();
        cursorSeen = c && c->shape() == Qt::WaitCursor;
        for (auto* b : dialog ? dialog->findChildren<QPushButton*>() : QList<QPushButton*>())
            if (b->text() == u8("取消"))
                QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                                  b->mapTo(dialog, b->rect().center()));
    });
    bool finished = true;
    EXPECT_NO_THROW(finished = listui::runBusy(
                        &window, u8("数据导出"), u8("正在准备导出数据…"),
                        [&] {
                            // Not for ever: a cancel that never came fails the test below.
                            for (int i = 0; i < 2000 && !stop; ++i)
                                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                            throw std::runtime_error("interrupted");
                        },
                        [&] { stop = true; }));
    listui::setBusyDialogDelay(1000);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(cursorSeen);
    EXPECT_EQ(clicksReached, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// What the user clicks and types during a short wait reaches the windows
// after it, in order, as in a program that was busy for a moment; once the
// progress dialog has shown, it is dropped as a modal dialog drops it.
TEST(ListPage, InputDuringAShortWaitReachesTheWindowsAfterIt) {
    for (const bool dialogShows : {false, true}) {
        QWidget window;
        auto* first = new QLineEdit(&window);
        auto* second = new QLineEdit(&window);
        first->setGeometry(0, 0, 120, 21);
        second->setGeometry(0, 40, 120, 21);
        window.resize(200, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        listui::setBusyDialogDelay(dialogShows ? 0 : 60000);

        std::atomic<bool> typed = false;
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                              second->geometry().center());
            for (const char c : {'4', '2', '.', '5'}) QTest::keyClick(window.windowHandle(), c);
            typed = true;
        });
        QString whileBusy = QStringLiteral("unset");
        EXPECT_TRUE(listui::runBusy(&window, u8("销售"), u8("正在读取客户名单…"), [&] {
            for (int i = 0; i < 2000 && !typed; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }));
        whileBusy = first->text() + second->text();
        QApplication::processEvents();
        listui::setBusyDialogDelay(1000);

        EXPECT_TRUE(whileBusy.isEmpty()) << dialogShows;
        EXPECT_TRUE(first->text().isEmpty()) << dialogShows;
        EXPECT_EQ(second->text(), dialogShows ? QString() : QStringLiteral("42.5")) << dialogShows;
        EXPECT_EQ(second->hasFocus(), !dialogShows) << dialogShows;
    }
}

// A modal dialog the caller opens after the wait (a save dialog after an
// export's preparation) blocks the window: a click held for it, say on the
// same command again, must not reach it from under the dialog.
TEST(ListPage, InputHeldDuringAWaitDoesNotReachAWindowAModalDialogBlocks) {
    QWidget window;
    auto* command = new QPushButton(QStringLiteral("数据导出"), &window);
    command->setGeometry(0, 0, 120, 30);
    int clicked = 0;
    QObject::connect(command, &QPushButton::clicked, [&] { ++clicked; });
    window.resize(200, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    listui::setBusyDialogDelay(60000);

    std::atomic<bool> done = false;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, command->geometry().center());
        done = true;
    });
    EXPECT_TRUE(listui::runBusy(&window, u8("数据导出"), u8("正在准备导出数据…"), [&] {
        for (int i = 0; i < 2000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    listui::setBusyDialogDelay(1000);
    QWidget dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(clicked, 0);
    dialog.close();
    QApplication::processEvents();
    EXPECT_EQ(clicked, 0);  // dropped, not kept for later
}
