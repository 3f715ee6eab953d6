// The main window's 经营分析 button, the window it opens, and the way back
// from a goods list to the goods record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "AnalysisWindow.h"
#include "AppTestSupport.h"
#include "Application.h"
#include "Controls.h"
#include "PurchaseWindow.h"
#include "SalesFixture.h"
#include "TempStore.h"

namespace {

TEST(AnalysisButton, SitsBetweenTheExportAndTheLogoAndOpensOneWindow) {
    TempStore store;
    const salesfixture::GoodsKeys keys = salesfixture::fill(store);
    MessageRecorder messages;
    app::Application program;
    ASSERT_TRUE(program.createWindows());
    app::PurchaseWindow* main = program.purchaseWindow();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));

    // The list's own buttons keep their places; the new one covers none of
    // them nor the logo.
    for (int place = 1; place <= 7; ++place)
        EXPECT_EQ(
            control<QToolButton>(main, QStringLiteral("SpeedButton%1").arg(place))->geometry(),
            QRect(24 + 112 * (place - 1), 7, 105, 33));
    auto* button = control<QToolButton>(main, "SpeedButton8");
    EXPECT_EQ(button->text(), QStringLiteral("经营分析"));
    EXPECT_FALSE(button->icon().isNull());
    const QRect logo = control<QLabel>(main, "Image1")->geometry();
    EXPECT_GT(button->geometry().left(),
              control<QToolButton>(main, "SpeedButton7")->geometry().right());
    // Its caption fits.
    EXPECT_LE(button->sizeHint().width(), button->width());
    EXPECT_LT(button->geometry().right(), logo.left());

    EXPECT_EQ(program.analysisWindow(), nullptr);  // nothing read until asked for
    QTest::mouseClick(button, Qt::LeftButton);
    analysis::AnalysisWindow* window = program.analysisWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("经营分析"));
    EXPECT_EQ(window->ledger().saleCount(), 9);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(program.analysisWindow(), window);  // one copy
    const QWidgetList all = QApplication::topLevelWidgets();
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(),
                      [](QWidget* w) { return w->windowTitle() == QStringLiteral("经营分析"); }),
        1);

    // A goods record asked for from a list becomes the main window's current
    // row, also when a search left it out of the list.
    store::Dataset& goods = const_cast<store::Dataset&>(main->goods());
    goods.replaceStatement(store::Statement::containing(
        QStringLiteral("表1"), QStringLiteral("商品名称"), QStringLiteral("铅笔")));
    ASSERT_EQ(goods.rowCount(), 1);
    emit window->goodsRecordRequested(keys.notebook);
    EXPECT_EQ(goods.rowCount(), 6);
    EXPECT_EQ(goods.bookmark(), keys.notebook);
    emit window->goodsRecordRequested(keys.pen);
    EXPECT_EQ(goods.bookmark(), keys.pen);
    // Becoming active afterwards keeps it there.
    main->becomeActive();
    EXPECT_EQ(goods.bookmark(), keys.pen);
    messages.expectNone();

    store.exec(QStringLiteral("delete from 表1 where ID = %1").arg(keys.glue));
    emit window->goodsRecordRequested(keys.glue);
    messages.expectOne(QStringLiteral("该商品信息已不存在。"));
    EXPECT_EQ(goods.bookmark(), keys.pen);
}

}  // namespace
