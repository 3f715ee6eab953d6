// The selling panel's customer list against what 表3 holds, as sales are
// made in the sales window and corrected and deleted in the details window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "Busy.h"
#include "Connection.h"
#include "Controls.h"
#include "Dataset.h"
#include "SalesDetailsWindow.h"
#include "SalesWindow.h"
#include "Schema.h"
#include "Statement.h"
#include "WindowTestSupport.h"

namespace {

using namespace salestest;

const QString kSales = QStringLiteral("表3");

// "Select Distinct 客户姓名 From 表3" on a connection of its own, a null
// name listed as the empty one.
QStringList distinctNames() {
    store::Connection c;
    store::Dataset d(c, store::Statement::distinctCustomers());
    d.open();
    QStringList out;
    const int column = d.columnIndex(store::Columns::Customer);
    for (int r = 0; r < d.rowCount(); ++r) {
        const QString name = d.isNullAt(r, column) ? QString() : d.textAt(r, column);
        if (!out.contains(name)) out << name;
    }
    return out;
}

class CustomerListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ts.insertGoods(QStringLiteral("A"), QStringLiteral("笔"), 1, 100);
        for (const QVariant& name :
             {QVariant("张三"), QVariant("李四"), QVariant(), QVariant("张三")})
            ts.insert(kSales, {{QStringLiteral("客户姓名"), name},
                               {QStringLiteral("销售单价"), 1.0},
                               {QStringLiteral("销售数量"), 1.0},
                               {QStringLiteral("销售金额"), 1.0}});
        sellWindow = std::make_unique<sales::SalesWindow>();
        showSettled(sellWindow.get());
        sellWindow->becomeActive();
    }

    // The names the selling panel lists when it opens.
    QStringList listed() {
        control<QToolButton>(sellWindow, "SpeedButton1")->click();
        auto* box = control<QComboBox>(sellWindow, "ComboBox1");
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }

    void sell(const QString& customer) {
        control<QToolButton>(sellWindow, "SpeedButton1")->click();
        control<QComboBox>(sellWindow, "ComboBox1")->setEditText(customer);
        control<QLineEdit>(sellWindow, "Edit9")->setText(QStringLiteral("1"));
        control<QPushButton>(sellWindow, "Button1")->click();
        boxes.expectOne("销售商品成功！");
    }

    bool listRead() const { return sellWindow->customerLookup().lastListRead(); }
    using Read = sales::CustomerLookup::Read;
    Read lastRead() const { return sellWindow->customerLookup().lastRead(); }

    TempStore ts;
    MessageRecorder boxes;
    std::unique_ptr<sales::SalesWindow> sellWindow;
};

TEST_F(CustomerListTest, TheListFollowsTheSalesTableInOrder) {
    listui::BusyCursor::clearShown();
    EXPECT_EQ(listed(), distinctNames());
    // The first opening reads the names under the wait cursor.
    EXPECT_EQ(listui::BusyCursor::shownFor(), QStringList{QStringLiteral("销售")});
    EXPECT_EQ(listed(), QStringList({"张三", "李四", ""}));
    EXPECT_FALSE(listRead());  // the second opening read nothing

    // Typing a listed customer's name searches 表3 for the first sale under
    // the wait cursor; a name no one listed has is answered from the list.
    listui::BusyCursor::clearShown();
    auto* name = control<QComboBox>(sellWindow, "ComboBox1");
    name->setEditText(QStringLiteral("王"));
    EXPECT_TRUE(listui::BusyCursor::shownFor().isEmpty());
    name->setEditText(QStringLiteral("李"));
    EXPECT_EQ(listui::BusyCursor::shownFor(), QStringList{QStringLiteral("客户姓名")});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Sales in the window extend the list without reading 表3 again.
    sell(QStringLiteral("王五"));
    sell(QStringLiteral("张三"));
    sell(QString());
    sell(QStringLiteral("  赵六  "));
    sellWindow->becomeActive();
    EXPECT_EQ(listed(), distinctNames());
    EXPECT_FALSE(listRead());

    // A correction and a deletion in the details window: another connection.
    auto details = std::make_unique<sales::SalesDetailsWindow>();
    showSettled(details.get());
    details->becomeActive();
    auto* grid = control<listui::RecordGrid>(details, "DBGridEh1");
    doubleClickRow(grid, 1);  // 李四's only sale
    retype(control<QLineEdit>(details, "Edit8"), QStringLiteral("钱七"));
    control<QPushButton>(details, "Button1")->click();
    boxes.expectOne("修改进货信息成功！");
    sellWindow->activateWindow();
    sellWindow->becomeActive();
    EXPECT_EQ(listed(), distinctNames());
    EXPECT_EQ(lastRead(), Read::AllNames);  // a changed sale: the new sales would not tell
    EXPECT_EQ(listed().mid(0, 2), QStringList({"张三", "钱七"}));

    details->becomeActive();
    clickRow(grid, 0);  // 张三's first sale: 张三 now first appears later
    boxes.answer = true;
    control<QToolButton>(details, "SpeedButton2")->click();
    boxes.expectOne("确定要删除选中的记录？", Buttons::OkCancel, Icon::Warning);
    sellWindow->becomeActive();
    EXPECT_EQ(listed(), distinctNames());
    EXPECT_EQ(lastRead(), Read::AllNames);
    EXPECT_EQ(listed().first(), QStringLiteral("钱七"));
    details.reset();

    // A write through another connection.
    ts.insert(kSales, {{QStringLiteral("客户姓名"), QStringLiteral("孙八")}});
    const QStringList afterSale = listed();
    // Only the one sale added since was read.
    EXPECT_EQ(lastRead(), Read::AddedSales);
    EXPECT_EQ(sellWindow->customerLookup().addedSalesRead(), 1);
    EXPECT_EQ(afterSale, distinctNames());
    EXPECT_EQ(afterSale.last(), QStringLiteral("孙八"));
    EXPECT_EQ(listed(), afterSale);
    EXPECT_FALSE(listRead());
    boxes.expectNone();
}

}  // namespace
