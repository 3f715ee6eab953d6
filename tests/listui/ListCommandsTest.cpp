#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <numeric>

#include "Failure.h"
#include "ListCommands.h"
#include "ListuiSupport.h"
#include "RecordGrid.h"

using listui::Messages;
using listui::RecordGrid;
using listui::SearchField;

namespace {

struct DeleteFixture : ListFixture {
    QList<qint64> ids;
    std::unique_ptr<RecordGrid> grid;

    DeleteFixture() {
        for (int i = 0; i < 4; ++i)
            ids << store.insertGoods(QStringLiteral("G%1").arg(i), u8("x"), 1, 1);
        open();
        grid = std::make_unique<RecordGrid>(*dataset, listui::purchaseColumns());
        grid->resize(976, 505);
        grid->show();
        QApplication::processEvents();
    }
    void click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPoint p = grid->visualRect(grid->model()->index(row, 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, p);
    }
    bool stored(int row) const {
        return store.cell(store::Tables::Goods, ids[row], u8("商品编码")).toString() !=
               QStringLiteral("<no row>");
    }
};

}  // namespace

TEST(DeleteSelected, EmptySelectionShowsTheHintOnly) {
    for (const QString& second : {listui::kDeleteHintInfo, listui::kDeleteHintRecord}) {
        DeleteFixture f;
        MessageRecorder log;
        listui::deleteSelectedRecords(*f.grid, second);
        ASSERT_EQ(log.requests.size(), 1);
        EXPECT_EQ(log.requests[0].title, u8("提示"));
        EXPECT_EQ(log.requests[0].text,
                  u8("请单击左边的序号选中一条记录或拖选一段记录，\r\n") + second);
        EXPECT_EQ(log.requests[0].buttons, Messages::Buttons::Ok);
        EXPECT_EQ(log.requests[0].icon, Messages::Icon::Information);
        EXPECT_EQ(f.store.count(store::Tables::Goods), 4);
        EXPECT_EQ(f.dataset->rowCount(), 4);
    }
    EXPECT_EQ(listui::kDeleteHintInfo, u8("也可以用Ctrl及Shift来进行多选，然后再删除信息。"));
    EXPECT_EQ(listui::kDeleteHintRecord, u8("也可以用Ctrl及Shift来进行多选，然后再删除记录。"));
}

TEST(DeleteSelected, DeletesOnlyTheSelectedRowsNotTheCurrentOne) {
    DeleteFixture f;
    MessageRecorder log;
    f.click(0);
    f.click(2, Qt::ControlModifier);
    f.click(1, Qt::ControlModifier);
    f.click(1, Qt::ControlModifier);  // row 1 current, not selected
    ASSERT_EQ(f.dataset->currentIndex(), 1);
    ASSERT_EQ(f.grid->selectedBookmarks(), QList<qint64>({f.ids[0], f.ids[2]}));

    listui::deleteSelectedRecords(*f.grid, listui::kDeleteHintInfo);
    ASSERT_EQ(log.requests.size(), 1);  // the question, nothing after it
    EXPECT_EQ(log.requests[0].text, u8("确定要删除选中的记录？"));
    EXPECT_EQ(log.requests[0].buttons, Messages::Buttons::OkCancel);
    EXPECT_EQ(log.requests[0].icon, Messages::Icon::Warning);
    EXPECT_FALSE(f.stored(0));
    EXPECT_TRUE(f.stored(1));
    EXPECT_FALSE(f.stored(2));
    EXPECT_TRUE(f.stored(3));
    EXPECT_EQ(f.store.count(store::Tables::Goods), 2);
    // In place, without a reload: the rows left keep their order.
    EXPECT_EQ(f.columnTexts(u8("商品编码")), QStringList({"G1", "G3"}));
    EXPECT_TRUE(f.grid->selectedBookmarks().isEmpty());
    EXPECT_TRUE(f.grid->updatesEnabled());
}

TEST(DeleteSelected, CancelDeletesNothing) {
    DeleteFixture f;
    MessageRecorder log;
    log.answer = false;
    f.click(1);
    f.click(3, Qt::ShiftModifier);
    listui::deleteSelectedRecords(*f.grid, listui::kDeleteHintInfo);
    ASSERT_EQ(log.requests.size(), 1);
    EXPECT_EQ(f.store.count(store::Tables::Goods), 4);
    EXPECT_EQ(f.grid->selectedBookmarks().size(), 3);
}

// All or nothing: a row the file refuses leaves every selected row stored,
// listed and selected.
TEST(DeleteSelected, ARefusedRowLeavesEverySelectedRowStored) {
    DeleteFixture f;
    MessageRecorder log;
    f.click(1);
    f.click(3, Qt::ShiftModifier);
    f.store.exec(
        QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON 表1 WHEN old.商品编码 = 'G1' "
                       "BEGIN SELECT RAISE(ABORT, 'row is locked'); END"));
    listui::guard(nullptr,
                  [&] { listui::deleteSelectedRecords(*f.grid, listui::kDeleteHintInfo); });
    ASSERT_EQ(log.requests.size(), 2);
    EXPECT_EQ(log.requests[1].icon, Messages::Icon::Critical);
    EXPECT_TRUE(log.requests[1].text.contains(QStringLiteral("row is locked")));
    for (int row = 0; row < 4; ++row) EXPECT_TRUE(f.stored(row)) << row;
    EXPECT_EQ(f.dataset->rowCount(), 4);
    EXPECT_TRUE(f.grid->updatesEnabled());
    EXPECT_EQ(f.grid->selectedBookmarks(), QList<qint64>({f.ids[1], f.ids[2], f.ids[3]}));
}

// The list after a bulk delete: the rows left in order, the current row kept
// when it stays and moved to the row after it when it goes, and a rollback of
// an enclosing transaction brings every row back.
TEST(DeleteSelected, ManyRowsInOnePassKeepTheListInStep) {
    TempStore store;
    store::Connection conn;
    store::Dataset list(conn, store::Statement::table(store::Tables::Goods));
    for (int i = 0; i < 50; ++i)
        store.insertGoods(QStringLiteral("K%1").arg(i), QStringLiteral("n"), 1, 1);
    list.open();
    std::vector<int> odd;
    for (int i = 49; i >= 1; i -= 2) odd.push_back(i);  // any order
    {
        store::Connection::Transaction t(conn);
        list.moveTo(10);
        list.deleteRows(odd);
        EXPECT_EQ(list.rowCount(), 25);
        // t rolls back
    }
    EXPECT_EQ(list.rowCount(), 50);
    EXPECT_EQ(store.count(store::Tables::Goods), 50);
    EXPECT_EQ(list.text(QStringLiteral("商品编码")), QStringLiteral("K10"));

    int calls = 0;
    list.moveTo(21);  // deleted: the row after it, K22, becomes current
    list.deleteRows(odd, [&](int done, int total) {
        EXPECT_LE(done, total);
        ++calls;
    });
    EXPECT_GE(calls, 1);
    EXPECT_EQ(store.count(store::Tables::Goods), 25);
    ASSERT_EQ(list.rowCount(), 25);
    EXPECT_EQ(list.text(QStringLiteral("商品编码")), QStringLiteral("K22"));
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(list.textAt(i, list.columnIndex(QStringLiteral("商品编码"))),
                  QStringLiteral("K%1").arg(2 * i));
    list.moveTo(24);
    list.deleteRows({23, 24});  // the last rows: the new last row is current
    EXPECT_EQ(list.text(QStringLiteral("商品编码")), QStringLiteral("K44"));
}

namespace {

// Enough rows that the delete's progress dialog shows and lets events through
// (it does from its third step of 256 rows on, with no delay).
struct LongDeleteFixture : ListFixture {
    std::unique_ptr<RecordGrid> grid;
    static constexpr int kRows = 3000;
    static constexpr int kSelected = 2000;

    LongDeleteFixture() {
        store.exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO 表1 (商品编码, 商品名称) SELECT 'G' || i, 'x' FROM n")
                .arg(kRows - 1));
        open();
        grid = std::make_unique<RecordGrid>(*dataset, listui::purchaseColumns());
        grid->resize(976, 505);
        grid->show();
        QApplication::processEvents();
        const int last = grid->model()->columnCount() - 1;
        grid->selectionModel()->select(
            QItemSelection(grid->model()->index(0, 0), grid->model()->index(kSelected - 1, last)),
            QItemSelectionModel::ClearAndSelect);
        RecordGrid::setDeleteProgressDelay(0);
    }
    ~LongDeleteFixture() { RecordGrid::setDeleteProgressDelay(500); }

    // Runs `during` once, from the event loop of the delete's progress dialog.
    void whileDeleting(const std::function<void(QWidget* progress)>& during) {
        auto* timer = new QTimer(grid.get());
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, during] {
            auto* progress = grid->window()->findChild<QProgressDialog*>(u8("DeleteProgress"));
            if (!progress || !progress->isVisible()) return;
            timer->stop();
            during(progress);
        });
        timer->start(0);
    }
};

}  // namespace

// The user's input during a long delete reaches only its progress dialog: a
// second delete (the grid's Ctrl+Delete, the toolbar's 删除信息) cannot start
// inside the first, and Esc stops it, with nothing deleted and that said.
// Hidden by Esc, the dialog used to let a nested delete through, which left
// the outer one deleting whatever rows then stood at its positions.
TEST(DeleteSelected, ALongDeleteTakesNoOtherInputAndEscStopsIt) {
    LongDeleteFixture f;
    MessageRecorder log;
    bool visibleAfterEsc = false;
    f.whileDeleting([&](QWidget* progress) {
        QTest::keyClick(progress, Qt::Key_Escape);
        visibleAfterEsc = progress->isVisible();
        QTest::keyClick(f.grid.get(), Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyClick(f.grid.get(), Qt::Key_Up);
    });
    listui::deleteSelectedRecords(*f.grid, listui::kDeleteHintInfo);
    EXPECT_TRUE(visibleAfterEsc);
    ASSERT_EQ(log.requests.size(), 2);
    EXPECT_EQ(log.requests[0].text, u8("确定要删除选中的记录？"));
    EXPECT_EQ(log.requests[1].text, u8("已取消删除，没有删除任何记录。"));
    EXPECT_EQ(f.store.count(store::Tables::Goods), f.kRows);
    EXPECT_EQ(f.dataset->rowCount(), f.kRows);
    EXPECT_EQ(f.grid->selectedBookmarks().size(), f.kSelected);
    EXPECT_TRUE(f.grid->updatesEnabled());

    // Left alone, the same delete takes exactly the selected rows.
    log.requests.clear();
    f.whileDeleting(
        [&](QWidget*) { QTest::keyClick(f.grid.get(), Qt::Key_Delete, Qt::ControlModifier); });
    listui::deleteSelectedRecords(*f.grid, listui::kDeleteHintInfo);
    ASSERT_EQ(log.requests.size(), 1);
    EXPECT_EQ(f.store.count(store::Tables::Goods), f.kRows - f.kSelected);
    ASSERT_EQ(f.dataset->rowCount(), f.kRows - f.kSelected);
    EXPECT_EQ(f.textAt(0, u8("商品编码")), QStringLiteral("G%1").arg(f.kSelected));
}

// The snapshot refuses a change from inside its own bulk delete: rows are
// deleted by the keys taken before the first, whatever runs meanwhile.
TEST(DeleteSelected, ANestedChangeDuringABulkDeleteIsRefused) {
    ListFixture f;
    f.store.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
        "INSERT INTO 表1 (商品编码, 商品名称) SELECT 'K' || i, 'n' FROM n"));
    f.open();
    std::vector<int> first600(600);
    std::iota(first600.begin(), first600.end(), 0);
    QStringList refusals;
    f.dataset->deleteRows(first600, [&](int done, int) {
        if (done != 256) return;
        for (const auto& nested : std::vector<std::function<void()>>{
                 [&] {
                     f.dataset->deleteRows({700, 701});
                 },
                 [&] { f.dataset->deleteCurrent(); }, [&] { f.dataset->closeForReload(); },
                 [&] { f.dataset->edit(); }}) {
            try {
                nested();
                refusals << QString();
            } catch (const store::Error& e) {
                refusals << e.message();
            }
        }
    });
    EXPECT_EQ(refusals, QStringList(4, u8("正在删除记录，请等删除完成后再操作。")));
    EXPECT_EQ(f.store.count(store::Tables::Goods), 400);
    ASSERT_EQ(f.dataset->rowCount(), 400);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(f.textAt(i, u8("商品编码")), QStringLiteral("K%1").arg(600 + i));
}

namespace {

struct SearchFixture : ListFixture {
    SearchFixture() {
        auto add = [&](const char* code, const char* name, const char* contact) {
            store.insertGoods(u8(code), u8(name), 1, 1, {{u8("联系人"), u8(contact)}});
        };
        add("A1", "铅笔", "张三");
        add("A2", "钢笔 蓝", "李四");
        add("B1", "圆珠笔", "张三丰");
        add("B2", "墨水\"大瓶\"", "王五");
        add("C1", "100%纸", "");
        store.insert(store::Tables::Goods, {{u8("商品编码"), u8("N")}});  // 商品名称 null
        open();
    }
    // The window's four fields: 商品编码, 商品名称, 联系人, 联系电话.
    bool search(const QString& code, const QString& name, const QString& contact = {},
                const QString& phone = {}) {
        return listui::searchList(*dataset, store::Tables::Goods,
                                  {{code, u8("商品编码")},
                                   {name, u8("商品名称")},
                                   {contact, u8("联系人")},
                                   {phone, u8("联系电话")}});
    }
    QStringList codes() const { return columnTexts(u8("商品编码")); }
};

}  // namespace

TEST(Search, ExactlyOneFieldWithText) {
    struct Case {
        const char* name;
        QString code, goods, contact;
        bool runs;
        QStringList codes;
    };
    const QStringList all{"A1", "A2", "B1", "B2", "C1", "N"};
    const std::vector<Case> cases{
        {"code", "A", "", "", true, {"A1", "A2"}},
        {"name", "", u8("笔"), "", true, {"A1", "A2", "B1"}},
        {"contact", "", "", u8("张三"), true, {"A1", "B1"}},
        {"no hit", "Z", "", "", true, {}},
        {"two fields", "A", u8("笔"), "", false, all},
        {"no field", "", "", "", false, all},
        {"a blank is text", "", " ", "", true, {"A2"}},
        {"a blank counts as a second field", "A", " ", "", false, all},
        {"percent matches every non-null", "", "%", "", true, {"A1", "A2", "B1", "B2", "C1"}},
        {"double quote is plain text", "", "\"", "", true, {"B2"}},
        {"quoted part", "", u8("\"大瓶\""), "", true, {"B2"}},
    };
    for (const Case& c : cases) {
        SearchFixture f;
        EXPECT_EQ(f.search(c.code, c.goods, c.contact), c.runs) << c.name;
        EXPECT_EQ(f.codes(), c.codes) << c.name;
    }
}

TEST(Search, RunsOverTheWholeTableAfterASearchWithoutHits) {
    SearchFixture f;
    EXPECT_TRUE(f.search("Z", ""));
    ASSERT_EQ(f.dataset->rowCount(), 0);
    EXPECT_TRUE(f.search("B", ""));
    EXPECT_EQ(f.codes(), QStringList({"B1", "B2"}));
    // Not within the rows shown: 铅笔 is found although only B rows are listed.
    EXPECT_TRUE(f.search("", u8("铅")));
    EXPECT_EQ(f.codes(), QStringList({"A1"}));
}

TEST(Search, GridShowsTheFoundRowsWithTheirSums) {
    SearchFixture f;
    RecordGrid grid(*f.dataset, listui::purchaseColumns());
    f.search("A", "");
    EXPECT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(grid.footerText(7), QStringLiteral("2"));
}

// A full disk while saving: the box says so in Chinese above the engine's
// words, and the list shows just what the file holds.
TEST(Guard, AFullDiskIsToldInChineseAndTheListKeepsToTheFile) {
    ListFixture f;
    f.open();
    MessageRecorder log;
    // The engine keeps the file at the size it has: records go in until a
    // page more is needed.
    f.connection.exec(QStringLiteral("PRAGMA max_page_count = 1"));
    for (int i = 0; i < 1000 && log.requests.isEmpty(); ++i) {
        listui::guard(nullptr, [&] {
            f.dataset->append();
            f.dataset->setText(QStringLiteral("商品编码"), QStringLiteral("G%1").arg(i));
            f.dataset->setText(QStringLiteral("备注"), QString(200, u'满'));
            f.dataset->post();
        });
    }
    log.expectOne(store::failureLine(store::FailureKind::DiskFull, f.store.dbPath()) +
                      u8("\ndatabase or disk is full"),
                  Messages::Buttons::Ok, Messages::Icon::Critical);
    EXPECT_EQ(f.dataset->rowCount(), f.store.count(store::Tables::Goods));
}
