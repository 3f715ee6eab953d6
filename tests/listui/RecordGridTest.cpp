/*
 * Tests RecordGrid, a read-only, row-selecting view of a store::Dataset through a DatasetModel. It
 * has a two-row TwoLevelHeader, an IndicatorHeader that marks the current row, and a GridFooter of
 * column sums. GridFixture inserts goods rows, opens the dataset and shows a grid at a fixed size;
 * reload goes through store::reopen, after which rows added behind the dataset appear. The checks
 * read the look from pixels of grabbed widgets, follow the current row between grid and dataset
 * both ways, compare selections as record ids and track footer sums through edits. They also
 * verify that repainting from kept cell images matches a fresh painting and repaints only changed
 * cells.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <functional>

#include "CellImages.h"
#include "ColumnSpec.h"
#include "DatasetModel.h"
#include "GridFooter.h"
#include "GridLook.h"
#include "IndicatorHeader.h"
#include "ListuiSupport.h"
#include "RecordGrid.h"
#include "Reopen.h"
#include "TwoLevelHeader.h"

using listui::ColumnSpec;
using listui::RecordGrid;

namespace {

// A shown purchase grid over a few goods records.
struct GridFixture : ListFixture {
    // Record ids from insertGoods, in insertion order; selectedBookmarks returns these same
    // values, so row r's bookmark is ids[r].
    QList<qint64> ids;
    std::unique_ptr<RecordGrid> grid;

    // Row i is inserted with code G<i>, name 商品<i> and the numbers 1 + i and 2; every row is
    // inserted before open().
    explicit GridFixture(int rows = 0, QList<ColumnSpec> columns = listui::purchaseColumns()) {
        for (int i = 0; i < rows; ++i)
            ids << store.insertGoods(QStringLiteral("G%1").arg(i), u8("商品") + QString::number(i),
                                     1 + i, 2);
        open();
        grid = std::make_unique<RecordGrid>(*dataset, std::move(columns));
        // A fixed size keeps header, footer and scroll positions reproducible across tests;
        // processEvents lets showing and layout finish before any geometry is read.
        grid->resize(976, 505);
        grid->show();
        QApplication::processEvents();
    }

    // Centre of a row's cell, in column 1 by default; each click aims at this point.
    QPoint rowPoint(int row, int column = 1) const {
        return grid->visualRect(grid->model()->index(row, column)).center();
    }
    void click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, rowPoint(row));
    }
    QList<qint64> bookmarksOf(std::initializer_list<int> rows) const {
        QList<qint64> out;
        for (int r : rows) out << ids[r];
        return out;
    }
    // Reopens the dataset on the whole table through store::reopen; tests rely on this to show
    // rows inserted meanwhile and to empty the selection.
    void reload() { store::reopen(connection, {{dataset.get(), store::Statement::table(table)}}); }
};

QColor pixel(const QImage& image, QPoint p) {
    return image.pixelColor(p);
}

}  // namespace

TEST(RecordGrid, LedgerLook) {
    GridFixture f(2);
    RecordGrid& g = *f.grid;
    EXPECT_EQ(g.font().family(), u8("宋体"));
    EXPECT_EQ(g.font().pixelSize(), 13);
    EXPECT_TRUE(g.titleHeader()->font().bold());
    EXPECT_EQ(g.titleHeader()->font().pixelSize(), 13);
    EXPECT_EQ(g.titleHeader()->height(), 2 * 18);
    // Rows are 18 px high, and the title header holds two such rows.
    EXPECT_EQ(g.rowHeight(0), 18);
    EXPECT_EQ(g.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(g.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(g.model()->flags(g.model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(g.titleHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // Each column starts at the width its ColumnSpec gives.
    for (int i = 0; i < f.grid->columns().size(); ++i)
        EXPECT_EQ(g.columnWidth(i), f.grid->columns()[i].width) << i;
    EXPECT_LE(g.verticalHeader()->width(), 16);  // a narrow indicator column

    // Money columns show "#0.##", the others their text; alignment from the table.
    const QModelIndex price = g.model()->index(1, 5);  // 进货单价 2
    EXPECT_EQ(price.data().toString(), QStringLiteral("2"));
    EXPECT_EQ(price.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignHCenter));
    EXPECT_EQ(g.model()->index(1, 1).data().toString(), u8("商品1"));
    EXPECT_EQ(g.model()->index(1, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignLeft));
}

TEST(RecordGrid, HeaderMergesAdjacentEqualUpperTitles) {
    GridFixture f(1);
    listui::TwoLevelHeader& h = *f.grid->titleHeader();
    // ①商品信息 over the first five columns (65*4 + 45), ②进货信息 over the next three.
    for (int c = 0; c <= 4; ++c) EXPECT_EQ(h.upperRect(c), QRect(0, 0, 305, 18)) << c;
    // Three more columns, 165 px in all, start at x = 305 where the first group ends; upper rects
    // span their group, while lower rects stay one column wide.
    for (int c = 5; c <= 7; ++c) EXPECT_EQ(h.upperRect(c), QRect(305, 0, 165, 18)) << c;
    EXPECT_EQ(h.lowerRect(1), QRect(65, 18, 65, 18));
    EXPECT_EQ(h.upperTitle(6), u8("②进货信息"));
    EXPECT_EQ(h.lowerTitle(6), u8("数量"));
    // 备注 has no title: its name fills both rows.
    EXPECT_FALSE(h.isTwoLevel(12));
    EXPECT_EQ(h.upperTitle(12), u8("备注"));
    EXPECT_EQ(h.upperRect(12).height(), 36);
    EXPECT_EQ(h.upperRect(12), h.lowerRect(12));

    // No divider inside a merged upper cell; dividers in the lower row and
    // between the groups.
    const QImage img = h.grab().toImage();
    const QColor line = listui::look::line();
    const int inside = h.sectionViewportPosition(1) - 1;   // between 商品编码 and 商品名称
    const int between = h.sectionViewportPosition(5) - 1;  // between 单位 and 单价
    // Each x is one pixel left of a section's start, where a divider would be drawn. Rows 1 to 15
    // lie inside the 18 px upper row, so the divider between the groups covers all 15 pixels while
    // the merged cell shows none. y = 27 is in the lower row, where 商品编码 and 商品名称 are divided.
    int dividerPixelsInside = 0, dividerPixelsBetween = 0;
    for (int y = 1; y < 16; ++y) {
        dividerPixelsInside += pixel(img, {inside, y}) == line;
        dividerPixelsBetween += pixel(img, {between, y}) == line;
    }
    EXPECT_EQ(dividerPixelsInside, 0);
    EXPECT_EQ(dividerPixelsBetween, 15);
    EXPECT_EQ(pixel(img, {inside, 27}), line);
}

TEST(RecordGrid, OnlyAdjacentColumnsShareAnUpperCell) {
    // Titles are split as upper|lower. The first two X cells merge into one cell of 40 + 50 = 90
    // px, and Y stands alone at 90. The later X|d is not adjacent to the first X group, so it gets
    // its own cell at 150.
    const QList<ColumnSpec> cols{
        {u8("商品编码"), u8("X|a"), Qt::AlignLeft, ColumnSpec::Format::None, 40},
        {u8("商品名称"), u8("X|b"), Qt::AlignLeft, ColumnSpec::Format::None, 50},
        {u8("单位"), u8("Y|c"), Qt::AlignLeft, ColumnSpec::Format::None, 60},
        {u8("备注"), u8("X|d"), Qt::AlignLeft, ColumnSpec::Format::None, 70},
        {u8("联系人"), u8("X"), Qt::AlignLeft, ColumnSpec::Format::None, 30},
    };
    GridFixture f(1, cols);
    listui::TwoLevelHeader& h = *f.grid->titleHeader();
    EXPECT_EQ(h.upperRect(0), QRect(0, 0, 90, 18));
    EXPECT_EQ(h.upperRect(1), QRect(0, 0, 90, 18));
    EXPECT_EQ(h.upperRect(2), QRect(90, 0, 60, 18));
    EXPECT_EQ(h.upperRect(3), QRect(150, 0, 70, 18));
    // A one-row title "X" is no part of the X group before it.
    EXPECT_EQ(h.upperRect(4), QRect(220, 0, 30, 36));
    EXPECT_EQ(h.groupLast(3), 3);
}

TEST(RecordGrid, TitleClickMarksWithoutSorting) {
    ListFixture f;
    // Inserted as B, A, C so that any sorting would show in the order read back.
    for (const char* code : {"B", "A", "C"}) f.store.insertGoods(u8(code), u8("x"), 1, 1);
    f.open();
    RecordGrid g(*f.dataset, listui::purchaseColumns());
    g.resize(976, 300);
    g.show();
    QApplication::processEvents();
    listui::TwoLevelHeader& h = *g.titleHeader();

    const QPoint lower = h.lowerRect(1).center();
    QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, lower);
    ASSERT_EQ(h.markedSection(), 1);
    EXPECT_EQ(h.markerOrder(), Qt::AscendingOrder);
    // A second click on the marked title flips it to descending, yet the dataset and the model
    // still list B, A, C.
    QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, lower);
    EXPECT_EQ(h.markerOrder(), Qt::DescendingOrder);
    EXPECT_EQ(f.columnTexts(u8("商品编码")), QStringList({"B", "A", "C"}));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(g.model()->index(r, 0).data().toString(), QString("BAC").mid(r, 1));

    // The marker is drawn in the title cell.
    const QImage img = h.grab().toImage();
    const QRect cell = h.lowerRect(1);
    int dark = 0;
    // Counts pixels darker than half value in the right 10 px of the cell, inside 2 px borders;
    // more than 4 means a marker is drawn there.
    for (int x = cell.right() - 10; x < cell.right(); ++x)
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
            dark += img.pixelColor(x, y).value() < 0x80;
    EXPECT_GT(dark, 4);

    // Another column takes the marker, starting ascending; a one-row title is a button too.
    QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, h.lowerRect(12).center());
    EXPECT_EQ(h.markedSection(), 12);
    EXPECT_EQ(h.markerOrder(), Qt::AscendingOrder);
    // The merged upper cell is no button.
    QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, QPoint(h.upperRect(2).center().x(), 5));
    EXPECT_EQ(h.markedSection(), 12);
}

TEST(RecordGrid, AlternatingRowColours) {
    GridFixture f(3);
    // BackgroundRole gives white on even rows and #EEEEEE on odd ones.
    const QColor white(Qt::white), grey(0xEE, 0xEE, 0xEE);
    QAbstractItemModel* m = f.grid->model();
    EXPECT_EQ(m->index(0, 3).data(Qt::BackgroundRole).value<QColor>(), white);
    EXPECT_EQ(m->index(1, 3).data(Qt::BackgroundRole).value<QColor>(), grey);
    EXPECT_EQ(m->index(2, 3).data(Qt::BackgroundRole).value<QColor>(), white);

    // On screen (商品型号 is empty; the current row 0 is drawn as current).
    auto probe = [&](int row) {
        const QRect cell = f.grid->visualRect(m->index(row, 2));
        return f.grid->viewport()->grab().toImage().pixelColor(cell.center());
    };
    EXPECT_EQ(probe(1), grey);
    EXPECT_EQ(probe(2), white);
    // Once row 2 is current, row 0 is drawn with its plain white background.
    f.dataset->moveTo(2);
    QApplication::processEvents();
    EXPECT_EQ(probe(0), white);
    EXPECT_EQ(probe(1), grey);
}

TEST(RecordGrid, FooterSumsIgnoreNullsInBothForms) {
    // Purchase list: 进货金额 summed and shown "#0.##".
    GridFixture goods(0);
    goods.store.insertGoods(u8("A"), u8("a"), 2.5, 1);
    goods.store.insertGoods(u8("B"), u8("b"), 7.499, 1);
    // The extra field map overrides 进货金额 with a null, which the sum skips.
    goods.store.insertGoods(u8("C"), u8("c"), 1, 1, {{u8("进货金额"), QVariant()}});
    goods.reload();
    // Column 0 carries the 合计 label, and a column without a sum shows an empty string.
    EXPECT_EQ(goods.grid->footerText(0), u8("合计"));
    EXPECT_EQ(goods.grid->footerText(7), QStringLiteral("10"));  // 9.999 shown as "#0.##"
    EXPECT_EQ(goods.grid->footerText(1), QString());

    // Sales details: 销售金额 summed in the general form.
    ListFixture sales(store::Tables::Sales);
    sales.store.insert(store::Tables::Sales, {{u8("销售金额"), 4.5}});
    sales.store.insert(store::Tables::Sales, {{u8("销售金额"), 5.499}});
    sales.store.insert(store::Tables::Sales, {{u8("销售金额"), QVariant()}});
    sales.open();
    RecordGrid g(*sales.dataset, listui::salesDetailColumns());
    EXPECT_EQ(g.footerText(0), u8("合计"));
    // 4.5 + 5.499 = 9.999, kept whole in the general form.
    EXPECT_EQ(g.footerText(8), QStringLiteral("9.999"));
    EXPECT_TRUE(g.datasetModel()->footerIsLabel(0));
    EXPECT_FALSE(g.datasetModel()->footerIsLabel(8));
}

TEST(RecordGrid, FooterFollowsAddsChangesDeletesAndReloads) {
    GridFixture f(2);  // 进货金额 1*2 + 2*2 = 6
    store::Dataset& ds = *f.dataset;
    EXPECT_EQ(f.grid->footerText(7), QStringLiteral("6"));

    // Appending 0.125 gives 6.125, shown with two decimals as "6.13".
    ds.append();
    ds.setText(u8("进货金额"), QStringLiteral("0.125"));
    ds.post();
    EXPECT_EQ(f.grid->footerText(7), QStringLiteral("6.13"));

    ds.moveTo(0);
    ds.edit();
    // Row 0's amount 2 becomes 10: 6.125 - 2 + 10 = 14.125.
    ds.setText(u8("进货金额"), QStringLiteral("10"));
    ds.post();
    EXPECT_EQ(f.grid->footerText(7), QStringLiteral("14.13"));

    ds.moveTo(1);
    // Row 1 held 4: 14.125 - 4 = 10.125.
    ds.deleteCurrent();
    EXPECT_EQ(f.grid->footerText(7), QStringLiteral("10.13"));

    f.store.insertGoods(u8("X"), u8("x"), 5, 1);
    // The row inserted through the store adds 5 * 1 only after the reload, giving 15.125.
    f.reload();
    EXPECT_EQ(f.grid->footerText(7), QStringLiteral("15.13"));
}

TEST(RecordGrid, FooterStaysUnderItsColumns) {
    // 40 rows overflow the viewport, so the grid scrolls vertically.
    GridFixture f(40);
    RecordGrid& g = *f.grid;
    listui::GridFooter& footer = *g.footer();
    // Under the rows, over the whole width, above the horizontal scroll bar.
    EXPECT_EQ(footer.geometry().top(), g.viewport()->geometry().bottom() + 1);
    EXPECT_EQ(footer.height(), 18);
    EXPECT_EQ(footer.indicatorWidth(), g.verticalHeader()->width());
    // A footer cell's left edge is the indicator width plus its column's viewport position, so it
    // must follow width changes and horizontal scrolling.
    auto aligned = [&](int column) {
        return footer.cellRect(column).left() ==
               footer.indicatorWidth() + g.columnViewportPosition(column);
    };
    EXPECT_TRUE(aligned(7));

    g.setColumnWidth(0, 120);
    EXPECT_TRUE(aligned(7));
    EXPECT_EQ(footer.cellRect(0).width(), 120);

    // At 400 px the columns overflow, so a horizontal scroll bar appears, and scrolling by 150
    // moves column 0 to x = -150.
    g.resize(400, 300);
    QApplication::processEvents();
    g.horizontalScrollBar()->setValue(150);
    QApplication::processEvents();
    EXPECT_EQ(g.columnViewportPosition(0), -150);
    EXPECT_TRUE(aligned(7));
    ASSERT_TRUE(g.horizontalScrollBar()->isVisible());
    EXPECT_LT(footer.geometry().bottom(), g.horizontalScrollBar()->mapTo(&g, QPoint(0, 0)).y());

    // The last row can be scrolled fully into view above the footer.
    g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_LE(g.visualRect(g.model()->index(39, 0)).bottom(), g.viewport()->height());

    // The footer is painted aqua with "合计" in its first cell.
    const QImage img = footer.grab().toImage();
    EXPECT_EQ(img.pixelColor(footer.cellRect(3).center()), QColor(0, 0xFF, 0xFF));
}

TEST(RecordGrid, ClickSelections) {
    GridFixture f(5);
    RecordGrid& g = *f.grid;

    // A plain click selects that row and makes it the dataset's current row.
    f.click(0);
    EXPECT_EQ(g.selectedBookmarks(), f.bookmarksOf({0}));
    EXPECT_EQ(f.dataset->currentIndex(), 0);
    f.click(2, Qt::ControlModifier);
    EXPECT_EQ(g.selectedBookmarks(), f.bookmarksOf({0, 2}));
    EXPECT_EQ(f.dataset->currentIndex(), 2);
    f.click(0, Qt::ControlModifier);  // toggles off
    EXPECT_EQ(g.selectedBookmarks(), f.bookmarksOf({2}));

    f.click(1);  // a plain click: that row only
    EXPECT_EQ(g.selectedBookmarks(), f.bookmarksOf({1}));
    // Shift-click ranges from the current row 1 to row 3.
    f.click(3, Qt::ShiftModifier);
    EXPECT_EQ(g.selectedBookmarks(), f.bookmarksOf({1, 2, 3}));
    EXPECT_EQ(f.dataset->currentIndex(), 3);

    // Shift-click ranges from the current row, also when the dataset moved it.
    f.dataset->moveTo(4);
    EXPECT_EQ(g.currentIndex().row(), 4);
    EXPECT_EQ(g.selectedBookmarks(), f.bookmarksOf({1, 2, 3}));  // moving kept the selection
    // The range now starts at row 4, where the dataset moved, giving rows 2 to 4.
    f.click(2, Qt::ShiftModifier);
    EXPECT_EQ(g.selectedBookmarks(), f.bookmarksOf({2, 3, 4}));

    // Dragging with the left button selects a range.
    QTest::mousePress(g.viewport(), Qt::LeftButton, {}, f.rowPoint(0));
    QTest::mouseMove(g.viewport(), f.rowPoint(2));
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, f.rowPoint(2));
    EXPECT_EQ(g.selectedBookmarks(), f.bookmarksOf({0, 1, 2}));

    // A right click keeps the selection and the current row.
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, f.rowPoint(4));
    EXPECT_EQ(g.selectedBookmarks(), f.bookmarksOf({0, 1, 2}));
    EXPECT_EQ(f.dataset->currentIndex(), 2);

    // Clicking the indicator column selects the row as well.
    const QPoint numberCell(g.verticalHeader()->width() / 2,
                            g.verticalHeader()->sectionViewportPosition(4) + 9);
    QTest::mouseClick(g.verticalHeader()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      numberCell);
    EXPECT_EQ(g.selectedBookmarks(), f.bookmarksOf({0, 1, 2, 4}));
}

TEST(RecordGrid, CurrentRowFollowsBothWays) {
    GridFixture f(4);
    RecordGrid& g = *f.grid;
    // On opening, both the grid and the indicator mark row 0.
    EXPECT_EQ(g.currentIndex().row(), 0);
    EXPECT_EQ(g.indicatorHeader()->markedRow(), 0);
    f.click(2);
    EXPECT_EQ(f.dataset->currentIndex(), 2);
    EXPECT_EQ(f.dataset->text(u8("商品编码")), QStringLiteral("G2"));
    f.dataset->last();
    EXPECT_EQ(g.currentIndex().row(), 3);
    // Key_Up in the grid moves the dataset from row 3 to row 2.
    QTest::keyClick(&g, Qt::Key_Up);
    EXPECT_EQ(f.dataset->currentIndex(), 2);

    // A deleted current row: both move to the following row.
    f.dataset->moveTo(1);
    // Deleting row 1 shifts G2 up to index 1, which both sides then show as current.
    f.dataset->deleteCurrent();
    EXPECT_EQ(f.dataset->currentIndex(), 1);
    EXPECT_EQ(g.currentIndex().row(), 1);
    EXPECT_EQ(f.dataset->text(u8("商品编码")), QStringLiteral("G2"));

    // The indicator marks the current row with its triangle.
    const QImage img = g.verticalHeader()->grab().toImage();
    // Samples the middle of rows 1 and 0, counting pixels with value below 0x40 across all but the
    // rightmost column; only the current row 1 has any.
    const int y1 = g.verticalHeader()->sectionViewportPosition(1) + 9;
    const int y0 = g.verticalHeader()->sectionViewportPosition(0) + 9;
    auto darkInRow = [&](int y) {
        int n = 0;
        for (int x = 0; x < img.width() - 1; ++x) n += img.pixelColor(x, y).value() < 0x40;
        return n;
    };
    EXPECT_GT(darkInRow(y1), 0);
    EXPECT_EQ(darkInRow(y0), 0);
}

TEST(RecordGrid, ReloadEmptiesTheSelectionAndKeepsColumnWidths) {
    GridFixture f(4);
    f.click(1);
    f.click(3, Qt::ControlModifier);
    ASSERT_EQ(f.grid->selectedBookmarks().size(), 2);
    // Column 2's width is changed by hand before the reload, while column 3 keeps its spec width
    // of 65.
    f.grid->setColumnWidth(2, 111);
    f.reload();
    EXPECT_TRUE(f.grid->selectedBookmarks().isEmpty());
    // The reload also returns the current row to 0 on both sides.
    EXPECT_EQ(f.dataset->currentIndex(), 0);
    EXPECT_EQ(f.grid->currentIndex().row(), 0);
    EXPECT_EQ(f.grid->columnWidth(2), 111);
    EXPECT_EQ(f.grid->columnWidth(3), 65);

    // A search's reload as well.
    f.click(2);
    // Replacing the statement with a containing search reloads as well, and that must also empty
    // the selection.
    f.dataset->replaceStatement(
        store::Statement::containing(store::Tables::Goods, u8("商品编码"), QStringLiteral("G")));
    EXPECT_TRUE(f.grid->selectedBookmarks().isEmpty());
}

TEST(RecordGrid, CtrlDeleteAsksAndDeletes) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> clicks;  // rows clicked
        int current;                                                // -1: leave it
        bool answer;
        const char* question;
        std::vector<int> gone;
    };
    // The question depends on how many rows are selected; with none selected, the current row is
    // the one asked about and deleted. A false answer deletes nothing.
    const std::vector<Case> cases{
        {"one selected", {{1, Qt::NoModifier}}, -1, true, "Delete record?", {1}},
        {"several selected",
         {{0, Qt::NoModifier}, {2, Qt::ControlModifier}, {3, Qt::ControlModifier}},
         -1,
         true,
         "Delete all selected records?",
         {0, 2, 3}},
        {"none selected: the current row", {}, 2, true, "Delete record?", {2}},
        {"cancel keeps the rows",
         {{0, Qt::NoModifier}, {1, Qt::ControlModifier}},
         -1,
         false,
         "Delete all selected records?",
         {}},
    };
    for (const Case& c : cases) {
        GridFixture f(4);
        // Created before the keys, so it records the request and replies with answer instead of
        // showing a box.
        MessageRecorder log;
        log.answer = c.answer;
        for (auto [row, mods] : c.clicks) f.click(row, mods);
        // Only the case without clicks moves the current row.
        if (c.current >= 0) f.dataset->moveTo(c.current);
        QTest::keyClick(f.grid.get(), Qt::Key_Delete, Qt::ControlModifier);

        ASSERT_EQ(log.requests.size(), 1) << c.name;
        EXPECT_EQ(log.requests[0].text, QString::fromLatin1(c.question)) << c.name;
        EXPECT_EQ(log.requests[0].buttons, listui::Messages::Buttons::OkCancel) << c.name;
        EXPECT_EQ(log.requests[0].icon, listui::Messages::Icon::Warning) << c.name;
        // Deletions reach both the store and the open dataset.
        EXPECT_EQ(f.store.count(store::Tables::Goods), 4 - int(c.gone.size())) << c.name;
        EXPECT_EQ(f.dataset->rowCount(), 4 - int(c.gone.size())) << c.name;
        for (int r : c.gone)
            EXPECT_EQ(f.store.cell(store::Tables::Goods, f.ids[r], u8("商品编码")).toString(),
                      QStringLiteral("<no row>"))
                << c.name;
        // The emptied selection is only checked when rows were deleted.
        EXPECT_TRUE(c.gone.empty() || f.grid->selectedBookmarks().isEmpty()) << c.name;
    }
}

TEST(RecordGrid, CtrlDeleteOnAnEmptyListSaysNothing) {
    GridFixture f(0);
    MessageRecorder log;
    // With no rows there is nothing to delete, so no question is asked.
    QTest::keyClick(f.grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(log.requests.isEmpty());
}

TEST(RecordGrid, DoubleClickReportsTheRowMadeCurrent) {
    GridFixture f(3);
    int seen = 0;
    int currentAtSignal = -1;
    // The handler reads the dataset when the signal fires, showing that the clicked row is already
    // current by then.
    QObject::connect(f.grid.get(), &RecordGrid::rowDoubleClicked, [&] {
        ++seen;
        currentAtSignal = f.dataset->currentIndex();
    });
    QTest::mouseDClick(f.grid->viewport(), Qt::LeftButton, {}, f.rowPoint(2));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(currentAtSignal, 2);
}

TEST(RecordGrid, ShowsTheWindowsHintOverTheRows) {
    GridFixture f(2);
    f.grid->setToolTip(u8("双击可以修改信息"));
    const QPoint at = f.rowPoint(1);
    // A QHelpEvent sent straight to the viewport asks for the tooltip without waiting on hover
    // timing.
    QHelpEvent help(QEvent::ToolTip, at, f.grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.grid->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), u8("双击可以修改信息"));
    // Hidden so that later tooltip checks start from nothing.
    QToolTip::hideText();
}

TEST(DatasetModel, PassesTheModelTesterThroughChanges) {
    ListFixture f;
    f.store.insertGoods(u8("A"), u8("a"), 1, 1);
    f.store.insertGoods(u8("B"), u8("b"), 2, 1);
    f.open();
    listui::DatasetModel model(*f.dataset, listui::salesColumns());
    // Fatal mode stops at the first inconsistent signal or index the model emits through the
    // append, edit, delete, reopen and close below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    f.dataset->append();
    f.dataset->setText(u8("商品编码"), QStringLiteral("C"));
    f.dataset->post();
    EXPECT_EQ(model.rowCount(), 3);
    f.dataset->first();
    f.dataset->edit();
    f.dataset->setText(u8("备注"), QStringLiteral("r"));
    f.dataset->post();
    f.dataset->deleteCurrent();
    EXPECT_EQ(model.rowCount(), 2);
    store::reopen(f.connection, {{f.dataset.get(), store::Statement::table(store::Tables::Goods)}});
    EXPECT_EQ(model.rowCount(), 2);
    // A closed dataset leaves no rows, and the sum of column 7 falls to "0".
    f.dataset->close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.footerText(7), QStringLiteral("0"));
}

// A sum or a figure too wide for its column is never shown with digits
// silently cut at both ends: whole, or ending in a visible "…", with the
// whole figure as the tooltip.
TEST(RecordGrid, NumbersTooWideForTheirColumnAreElidedVisiblyWithATooltip) {
    GridFixture f(0);
    const qint64 id =
        f.store.insertGoods(u8("BIG"), u8("大数"), 1, 1, {{u8("进货金额"), 10000000000.0}});
    f.reload();
    const int amount = 7;  // 进货金额
    ASSERT_EQ(f.grid->footerText(amount), QStringLiteral("10000000000"));
    listui::GridFooter& footer = *f.grid->footer();
    const QString full = QStringLiteral("10000000000");

    // 200 px fits the eleven digits and 40 px cannot; 65 px may go either way, so only the general
    // rules are checked there.
    for (int width : {200, 65, 40}) {
        SCOPED_TRACE(width);
        f.grid->setColumnWidth(amount, width);
        QApplication::processEvents();
        const QString shown = footer.shownText(amount);
        // A shortened text must end in the ellipsis, and what precedes the ellipsis must be the
        // start of the full figure.
        if (shown != full) {
            ASSERT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
            EXPECT_TRUE(full.startsWith(shown.chopped(1))) << shown.toStdString();
        }
        const QFontMetrics metrics(listui::look::gridFont());
        // Whatever is shown fits inside the footer cell in the grid font.
        EXPECT_LE(metrics.horizontalAdvance(shown), footer.cellRect(amount).width());
        if (width == 200) {
            EXPECT_EQ(shown, full);
        } else if (width == 40) {
            EXPECT_NE(shown, full);
        }

        // The footer's tooltip holds the whole sum when it is cut.
        QToolTip::hideText();
        const QPoint at = footer.cellRect(amount).center();
        QHelpEvent help(QEvent::ToolTip, at, footer.mapToGlobal(at));
        QApplication::sendEvent(&footer, &help);
        // A whole figure needs no tooltip, so the text is empty then.
        EXPECT_EQ(QToolTip::text(), shown == full ? QString() : full);

        // So does the cell's.
        QToolTip::hideText();
        const QModelIndex cell = f.grid->model()->index(0, amount);
        // HoldsNumberRole marks number cells; the name column checked after the loop answers
        // false.
        EXPECT_TRUE(cell.data(listui::DatasetModel::HoldsNumberRole).toBool());
        const QPoint in = f.grid->visualRect(cell).center();
        QHelpEvent cellHelp(QEvent::ToolTip, in, f.grid->viewport()->mapToGlobal(in));
        QApplication::sendEvent(f.grid->viewport(), &cellHelp);
        // The cell's tooltip is only checked when the figure was cut.
        if (shown != full) {
            EXPECT_EQ(QToolTip::text(), full);
        }
    }
    QToolTip::hideText();
    EXPECT_FALSE(f.grid->model()->index(0, 1).data(listui::DatasetModel::HoldsNumberRole).toBool());
    (void)id;
}

TEST(RecordGrid, ACentredTextTooWideForItsColumnShowsItsBeginning) {
    GridFixture f(0);
    // Two codes that differ only in their first digit must not look alike
    // (on rows of one colour, below the current row).
    f.store.insertGoods(u8("B2"), u8("当前行"), 1, 1);
    f.store.insertGoods(u8("6923676991001"), u8("长编码"), 1, 1);
    f.store.insertGoods(u8("A1"), u8("短编码"), 1, 1);
    // Rows 1 and 3 carry the two long codes; both are odd rows and so share a colour.
    f.store.insertGoods(u8("1923676991001"), u8("长编码"), 1, 1);
    f.reload();
    f.grid->setColumnWidth(0, 65);  // 商品编码, centred
    f.grid->resize(600, 200);
    QApplication::processEvents();
    const QImage img = f.grid->viewport()->grab().toImage();
    auto cell = [&](int row) { return f.grid->visualRect(f.grid->model()->index(row, 0)); };
    // Turns each cell's inner part, inset 1 and 2 px, into black ink on white, so the comparison
    // ignores background colour.
    auto ink = [&](int row) {
        const QRect r = cell(row).adjusted(1, 2, -1, -2);
        QImage part = img.copy(r);
        part.fill(Qt::white);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                if (img.pixelColor(r.left() + x, r.top() + y).lightness() < 100)
                    part.setPixel(x, y, qRgb(0, 0, 0));
        return part;
    };
    // Different ink shows that the differing first digits stay visible.
    EXPECT_NE(ink(1), ink(3));
    // What fits stays centred.
    const QImage shortCode = ink(2);
    int first = -1;
    for (int x = 0; x < shortCode.width() && first < 0; ++x)
        for (int y = 0; y < shortCode.height(); ++y)
            if (shortCode.pixelColor(x, y).lightness() < 100) {
                first = x;
                break;
            }
    // The short code A1 fits, so its first ink begins at least 15 px into the 65 px cell.
    EXPECT_GE(first, 15);
}

// Cells painted again are copied from images of their last painting. Whatever
// happens to the rows, what is painted must equal what the style draws afresh.
TEST(RecordGrid, CellsPaintedAgainFromTheirImagesLookAsIfDrawnAfresh) {
    // Besides 12 plain rows, one row's code and another row's amount are too wide for their
    // columns, so elided cells are among the kept images.
    GridFixture f(12);
    f.store.insertGoods(u8("6923676991001"), u8("长编码"), 12345678.9, 1);
    f.store.insertGoods(u8("B7"), u8("大数"), 1, 1, {{u8("进货金额"), 10000000000.0}});
    f.reload();
    RecordGrid& g = *f.grid;
    g.setColumnWidth(0, 65);  // the long code does not fit
    g.setColumnWidth(7, 60);  // nor the large amount
    store::Dataset& ds = *f.dataset;

    // The whole grid (its rows drawn at an offset) and its rows alone.
    auto painted = [&] { return std::pair(g.grab().toImage(), g.viewport()->grab().toImage()); };
    // Processes pending events, paints once to renew the images, and paints again from them. It
    // then paints with images off and compares both the whole grid and the rows, returning the
    // rows image.
    auto expectAsDrawnAfresh = [&](const char* step) {
        SCOPED_TRACE(step);
        QApplication::processEvents();
        painted();  // what the step left is kept as images
        const auto kept = painted();
        EXPECT_GT(g.cellImages().count(), 0);
        g.setCellImagesKept(false);
        const auto fresh = painted();
        g.setCellImagesKept(true);
        EXPECT_TRUE(kept.first == fresh.first);
        EXPECT_TRUE(kept.second == fresh.second);
        return kept.second;
    };

    const QImage first = expectAsDrawnAfresh("first painting");
    // Each step changes what some cells must show: the current row, selection, values, row
    // colours, the set of rows, a column width, the scroll position or the font.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"current row moved", [&] { ds.moveTo(3); }},
        {"rows selected",
         [&] {
             g.selectBookmarks({f.ids[1], f.ids[2]});
         }},
        {"selection emptied", [&] { g.clearSelection(); }},
        {"a row written",
         [&] {
             ds.moveTo(0);
             ds.edit();
             ds.setText(u8("商品名称"), u8("改过的名称"));
             ds.setText(u8("进货金额"), QStringLiteral("7.5"));
             ds.post();
         }},
        {"a row's text made another row's",
         [&] {
             ds.moveTo(5);
             ds.edit();
             ds.setText(u8("商品名称"), u8("商品6"));
             ds.post();
         }},
        {"a row deleted, the rows below change colour",
         [&] {
             ds.moveTo(1);
             ds.deleteCurrent();
         }},
        {"a row appended",
         [&] {
             ds.append();
             ds.setText(u8("商品编码"), QStringLiteral("N1"));
             ds.setText(u8("商品名称"), u8("新商品"));
             ds.post();
         }},
        {"read again after another connection's change",
         [&] {
             f.store.insertGoods(u8("Z9"), u8("别处加的"), 3, 3);
             f.reload();
         }},
        {"a column narrowed", [&] { g.setColumnWidth(1, 40); }},
        {"scrolled", [&] { g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum()); }},
        {"the font changed",
         [&] {
             QFont bigger = g.font();
             bigger.setPixelSize(15);
             g.setFont(bigger);
         }},
    };
    for (const auto& [name, step] : steps) {
        step();
        expectAsDrawnAfresh(name);
    }
    // The final painting differs from the first, so the steps really changed the picture.
    EXPECT_FALSE(expectAsDrawnAfresh("all steps") == first);

    // A grid no longer shown holds no images.
    g.hide();
    EXPECT_EQ(g.cellImages().count(), 0);
}

namespace {

// Everything a widget was asked to paint.
struct PaintedRegion : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning false lets every paint event reach the widget as usual.
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

}  // namespace

// A written row repaints the cells whose values changed and the sums that
// moved, nothing else; what is on the screen afterwards is what a painting
// of the whole grid shows, and the sums moved by each change are those a
// fresh adding up gives.
TEST(RecordGrid, AWrittenRowRepaintsOnlyItsChangedCellsAndTheSumsItMoved) {
    // 30 rows with the sales columns; column finds a column by its field name and flags an unknown
    // one as a failure.
    GridFixture f(30, listui::salesColumns());
    RecordGrid& g = *f.grid;
    store::Dataset& ds = *f.dataset;
    const QList<ColumnSpec>& columns = g.columns();
    const auto column = [&](const char* field) {
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].field == u8(field)) return c;
        ADD_FAILURE() << field;
        return 0;
    };
    PaintedRegion rows, sums;
    g.viewport()->installEventFilter(&rows);
    g.footer()->installEventFilter(&sums);
    // What the screen shows is compared with a full grab, so a partial repaint that left stale
    // pixels would show up.
    const auto onScreen = [&] {
        return g.screen()->grabWindow(g.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto write = [&](int row, std::initializer_list<std::pair<const char*, QString>> cells) {
        // Moving the current row and processing its repaints happen before the regions are
        // cleared, so only what the edit and post cause is counted.
        ds.moveTo(row);
        QApplication::processEvents();
        rows.region = sums.region = QRegion();
        ds.edit();
        for (const auto& [field, text] : cells) ds.setText(u8(field), text);
        ds.post();
    };

    struct Step {
        const char* name;
        std::function<void()> change;
        int row;
        std::vector<const char*> cells;  // repainted in the row
        std::vector<const char*> moved;  // sums repainted
    };
    const Step steps[] = {
        {"a sale's figures",
         [&] {
             write(3, {{"销售单价", "12.5"},
                       {"销售数量", "2"},
                       {"销售金额", "25"},
                       {"销售利润", "7"},
                       {"库存数量", "0"},
                       {"库存金额", "0"}});
         },
         3,
         {"销售单价", "销售数量", "销售金额", "销售利润", "库存数量", "库存金额"},
         {"销售金额", "销售利润", "库存金额"}},
        {"a name",
         [&] {
             write(4, {{"商品名称", u8("改过的名称")}});
         },
         4,
         {"商品名称"},
         {}},
        {"the same figures written again",
         [&] {
             write(3, {{"销售数量", "2"}, {"销售金额", "25"}});
         },
         3,
         {},
         {}},
        {"a stock amount rolled back with its transaction",
         [&] {
             // t ends with the lambda, before events are processed; the 库存金额 cell and its sum are
             // still expected to be repainted.
             store::Connection::Transaction t(f.connection);
             write(6, {{"库存金额", "1000"}});
         },
         6,
         {"库存金额"},
         {"库存金额"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        QApplication::processEvents();

        // The expected row painting covers exactly the listed cells: nothing if there are none,
        // all of each listed cell, and beyond them at most 2 px of grid line.
        QRegion cells;
        for (const char* field : step.cells)
            cells += g.visualRect(g.model()->index(step.row, column(field)));
        EXPECT_EQ(rows.region.isEmpty(), cells.isEmpty());
        EXPECT_EQ(rows.region.intersected(cells), cells);
        // The cells and the grid lines beside them.
        EXPECT_EQ(rows.region.subtracted(cells.boundingRect().adjusted(-2, -2, 2, 2)), QRegion());
        QRegion moved;
        for (const char* field : step.moved) moved += g.footer()->cellRect(column(field));
        // The footer must repaint exactly the moved sum cells and nothing more.
        EXPECT_EQ(sums.region, moved);

        // A fresh model adds the sums up from scratch, so equal texts show that the grid's updated
        // sums are right.
        const listui::DatasetModel fresh(ds, columns);
        for (int c = 0; c < columns.size(); ++c)
            EXPECT_EQ(g.footerText(c), fresh.footerText(c)) << c;
        EXPECT_TRUE(onScreen() == g.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}
