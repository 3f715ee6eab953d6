#include "SalesWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <optional>

#include "Busy.h"
#include "ColumnSpec.h"
#include "ConnectionWork.h"
#include "FloatingPanel.h"
#include "ListFrame.h"
#include "ListPage.h"
#include "Messages.h"
#include "NumericKeyFilter.h"
#include "PanelWidgets.h"
#include "RecordGrid.h"
#include "Reopen.h"
#include "SaleRules.h"
#include "Schema.h"
#include "StoreError.h"

namespace sales {

using listui::FieldFace;
using listui::Messages;
using listui::simSun;
using listui::Pictures::Tool;
using store::Statement;
namespace Col = store::Columns;
namespace Tables = store::Tables;

SalesWindow::SalesWindow(QWidget* parent)
    : ModalListForm(parent),
      m_goods(m_connection, Statement::table(Tables::Goods)),
      m_saleTarget(m_connection, Statement::emptyOf(Tables::Sales)),
      m_exportStaging(m_connection, Statement::table(Tables::SalesExport)) {
    setObjectName(QStringLiteral("XsxxForm"));
    setWindowTitle(QStringLiteral("销售信息"));

    m_page = new listui::ListPage(this, frame(), m_connection);
    m_page->showList(m_goods, listui::salesColumns(), QStringLiteral("双击可以销售商品"));
    connect(m_page->grid(), &listui::RecordGrid::rowDoubleClicked, this, &SalesWindow::sellCurrent);
    using W = SalesWindow;
    m_page->addCommands<W>(this, 8,
                           {{"销售商品", "销售商品", Tool::Sell, "N1", &W::sellCurrent},
                            {"销售明细", "销售明细", Tool::Details, "N2", &W::showDetails},
                            {},
                            {"查询信息", "查询信息", Tool::Search, "N4", &W::openSearch},
                            {"刷新信息", "刷新信息", Tool::Refresh, "N5", &W::reload},
                            {},
                            {"销售打印", "打印报表", Tool::Print, "N7", &W::printReport},
                            {"数据导出", "数据导出", Tool::Export, "N8", &W::exportList},
                            {},
                            {"关闭窗口", "关闭窗体", Tool::Close, "N10", &W::leave}});
    // 收银台 in the room between 关闭窗口 (ending at 785) and 【退出软件】 (at
    // 888), narrower so it covers neither; F2 opens it too. Not in the menu.
    QToolButton* counter = frame()->addSpeedButton(8, 790, QStringLiteral("收银台"), Tool::Sell);
    counter->setGeometry(790, 7, 92, 33);
    counter->setIconSize(QSize(18, 18));
    counter->setFont(simSun(12, true));
    connect(counter, &QToolButton::clicked, this, &SalesWindow::counterRequested);
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, &SalesWindow::counterRequested);

    buildSellPanel();
    m_page->addSearchPanel(Tables::Goods,
                           {"Panel6",
                            {224, 168},
                            {481, 89},
                            {456, 8},
                            "Image3",
                            FieldFace::Sunken,
                            "Button2",
                            {400, 48}},
                           {{"Edit15", "商品编码", Col::Code, 80, 48, 121},
                            {"Edit16", "商品名称", Col::Name, 272, 48, 121}});
    // 表3 is opened without its rows: nothing here shows them, and with a
    // million sales reading them at every activation would hold the window up.
    m_page->setReloads({{&m_goods, Statement::table(Tables::Goods)},
                        {&m_saleTarget, Statement::emptyOf(Tables::Sales)},
                        {&m_exportStaging, Statement::table(Tables::SalesExport)}});

    // Only checked here: the rows are read when the window is first shown.
    m_goods.check();
    m_saleTarget.open();
    m_page->trackActivation([this] { becomeActive(); });
}

// The list and its panels go before the datasets they show.
SalesWindow::~SalesWindow() {
    delete frame();
}

void SalesWindow::buildSellPanel() {
    m_sellPanel = frame()->addPanel(QStringLiteral("Panel2"), {642, 46}, {308, 425}, {283, 5},
                                    QStringLiteral("Image2"));
    QWidget* panel = m_sellPanel;
    connect(m_sellPanel, &listui::FloatingPanel::closeClicked, m_sellPanel, &QWidget::hide);

    auto* title = new QLabel(QStringLiteral("【销售商品】"), panel);
    title->setObjectName(QStringLiteral("Label2"));
    title->setFont(simSun(20, true));
    QPalette red = title->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    title->setPalette(red);
    title->setGeometry(0, 14, panel->width(), 28);
    title->setAlignment(Qt::AlignCenter);

    listui::addGroupNumber(panel, QStringLiteral("①"), QStringLiteral("商品信息"), 56);
    listui::addGroupNumber(panel, QStringLiteral("②"), QStringLiteral("进货及库存信息"), 208);
    listui::addGroupNumber(panel, QStringLiteral("③"), QStringLiteral("销售信息"), 240);
    listui::addGroupNumber(panel, QStringLiteral("④"), QStringLiteral("客户信息"), 296);
    listui::addRule(panel, QStringLiteral("Bevel1"), 200);
    listui::addRule(panel, QStringLiteral("Bevel2"), 232);
    listui::addRule(panel, QStringLiteral("Bevel3"), 288);

    listui::addCaption(panel, FieldFace::Sunken, QStringLiteral("销售日期"), 80, 56);
    m_date = new listui::DateField(panel);
    m_date->setObjectName(QStringLiteral("DateTimePicker1"));
    m_date->setGeometry(80, 56, 209, 21);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCursor(Qt::ArrowCursor);

    listui::addFields(panel, FieldFace::Sunken,
                      {
                          {&m_code, "Edit1", "商品编码", 80, 80, 209, true},
                          {&m_name, "Edit2", "商品名称", 80, 104, 209, true},
                          {&m_model, "Edit3", "商品型号", 80, 128, 209, true},
                          {&m_size, "Edit4", "商品规格", 80, 152, 209, true},
                          {&m_unit, "Edit5", "单位", 80, 176, 209, true},
                          {&m_purchasePrice, "Edit6", "进货单价", 80, 208, 73, true},
                          {&m_stock, "Edit7", "库存数量", 216, 208, 73, true},
                          {&m_price, "Edit8", "销售单价", 80, 240, 73, false},
                          {&m_quantity, "Edit9", "销售数量", 216, 240, 73, false},
                          {&m_amount, "Edit10", "销售金额", 80, 264, 209, true},
                          {&m_phone, "Edit11", "联系电话", 80, 320, 209, false},
                          {&m_address, "Edit12", "详细地址", 80, 344, 209, false},
                          {&m_remark, "Edit13", "备注", 80, 368, 209, false},
                      });
    auto* numbers = new listui::NumericKeyFilter(panel);
    for (QLineEdit* e : {m_purchasePrice, m_stock, m_price, m_quantity, m_amount})
        numbers->attach(e);
    connect(m_price, &QLineEdit::textChanged, this, &SalesWindow::followAmount);
    connect(m_quantity, &QLineEdit::textChanged, this, &SalesWindow::followAmount);
    m_quantity->installEventFilter(this);

    listui::addCaption(panel, FieldFace::Sunken, QStringLiteral("客户姓名"), 80, 296);
    m_customer = new QComboBox(panel);
    m_customer->setObjectName(QStringLiteral("ComboBox1"));
    m_customer->setGeometry(80, 296, 209, 21);
    m_customer->setEditable(true);
    // The name stays as typed (no inline completion, no entry added on
    // Enter), and ten thousand names are not measured for a size nobody uses.
    m_customer->setCompleter(nullptr);
    m_customer->setInsertPolicy(QComboBox::NoInsert);
    m_customer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_customer->setCursor(Qt::ArrowCursor);
    connect(m_customer, &QComboBox::editTextChanged, this, &SalesWindow::fillCustomer);

    QPushButton* confirm =
        listui::addButton(panel, QStringLiteral("Button1"), QStringLiteral("确定"), 125, 395);
    connect(confirm, &QPushButton::clicked, this, &SalesWindow::confirmSale);

    // The date, the thirteen fields top to bottom, 确定, and the name box last.
    QWidget* order[] = {m_date,          m_code,   m_name,  m_model,    m_size,   m_unit,
                        m_purchasePrice, m_stock,  m_price, m_quantity, m_amount, m_phone,
                        m_address,       m_remark, confirm, m_customer};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void SalesWindow::becomeActive() {
    m_page->reloadCommand([this] { hidePanels(); });
}

void SalesWindow::reload() {
    const bool goodsOnly = listui::fromContextMenu(sender());
    listui::guard(this, [this, goodsOnly] {
        if (goodsOnly)
            store::reopen(m_connection, {{&m_goods, Statement::table(Tables::Goods)}});
        else
            m_page->reload();
    });
}

void SalesWindow::hidePanels() {
    m_sellPanel->hide();
    m_page->searchPanel()->hide();
}

void SalesWindow::sellCurrent() {
    listui::guard(this, [this] {
        if (!m_goods.isOpen() || m_goods.rowCount() == 0) {
            Messages::show(this, kNoGoods);
            return;
        }
        const GoodsPanel goods = goodsPanel(m_goods);
        m_date->setDate(QDate::currentDate());
        m_code->setText(goods.code);
        m_name->setText(goods.name);
        m_model->setText(goods.model);
        m_size->setText(goods.size);
        m_unit->setText(goods.unit);
        m_purchasePrice->setText(goods.price);
        m_stock->setText(goods.stock);
        m_price->setText(QStringLiteral("0"));
        m_quantity->setText(QStringLiteral("0"));
        m_amount->setText(QStringLiteral("0"));
        m_phone->clear();
        m_address->clear();
        m_remark->clear();
        m_goodsRecord = m_goods.bookmark();

        m_sellPanel->open();
        m_page->searchPanel()->hide();

        // Reading the names can take seconds on a large table (the first
        // time, or after a sale was changed elsewhere): off the UI thread,
        // and the user may stop it and sell without the list.
        QStringList customers;
        if (!m_customers.listNeedsReading())
            customers = m_customers.customers();
        else if (!listui::runBusyOn(this, m_connection, QStringLiteral("销售"),
                                    QStringLiteral("正在读取客户名单…"),
                                    [&] { customers = m_customers.customers(); }))
            customers.clear();                   // read again at the next opening
        const QSignalBlocker quiet(m_customer);  // filling the box is no change of the name
        m_customer->clear();
        m_customer->addItems(customers);
        m_customer->setCurrentIndex(-1);
        m_customer->setEditText(QString());
    });
}

void SalesWindow::showDetails() {
    emit detailsRequested();
}

void SalesWindow::openSearch() {
    m_page->searchPanel()->open();
    m_sellPanel->hide();
}

const store::Dataset* SalesWindow::unchangedList(const QString& table) const {
    return m_page->unchangedWholeTable(table);
}

void SalesWindow::printReport() {
    emit printRequested();
}

void SalesWindow::exportList() {
    listui::guard(this, [this] {
        m_export.exportGoods(this, m_goods, m_exportStaging, staging::List::Sales, nullptr,
                             m_page->unchangedWholeTable(store::Tables::Goods) == &m_goods);
    });
}

// The amount follows the two texts however they change, pasting included;
// until both are numbers it keeps what it showed.
void SalesWindow::followAmount() {
    try {
        m_amount->setText(saleAmount(m_price->text(), m_quantity->text()));
    } catch (const store::Error&) {
    }
}

void SalesWindow::checkQuantity() {
    bool exceeds = false;
    try {
        exceeds = exceedsStoredStock(m_goods, m_goodsRecord, m_quantity->text());
    } catch (const store::Error&) {
        return;  // a quantity still being typed; 确定 names it if it stays so
    }
    if (exceeds) refuseQuantity();
}

// Key release and 确定 refuse a quantity above the stock alike.
void SalesWindow::refuseQuantity() {
    Messages::show(this, kStockShort);
    m_quantity->setText(QStringLiteral("0"));
    m_amount->setText(QStringLiteral("0"));
}

bool SalesWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_quantity && event->type() == QEvent::KeyRelease &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        checkQuantity();
    return ModalListForm::eventFilter(watched, event);
}

void SalesWindow::fillCustomer() {
    listui::guard(this, [this] {
        const QString name = m_customer->currentText();
        // A known customer's first sale may sit anywhere in 表3.
        std::optional<listui::BusyCursor> busy;
        if (m_customers.lookupSearches(name)) busy.emplace(QStringLiteral("客户姓名"));
        const auto customer = m_customers.lookup(name);
        if (!customer) return;
        m_phone->setText(customer->phone);
        m_address->setText(customer->address);
        m_remark->setText(customer->remark);
    });
}

void SalesWindow::confirmSale() {
    listui::guard(this, [this] {
        SaleTexts sale;
        sale.date = m_date->date();
        sale.code = m_code->text();
        sale.name = m_name->text();
        sale.model = m_model->text();
        sale.size = m_size->text();
        sale.unit = m_unit->text();
        sale.price = m_price->text();
        sale.quantity = m_quantity->text();
        sale.customer = m_customer->currentText();
        sale.phone = m_phone->text();
        sale.address = m_address->text();
        sale.remark = m_remark->text();
        const Outcome outcome = sell(m_goods, m_goodsRecord, m_saleTarget, sale);
        if (outcome.message == kStockShort) {
            refuseQuantity();
            return;
        }
        if (outcome.reread) {
            // The connection went during the commit: the lists are read
            // anew from the server, and the panel goes either way, so that
            // a sale that may be stored is never sold again by a second 确定.
            m_sellPanel->hide();
            Messages::show(this, outcome.message);
            m_page->reload();
            return;
        }
        // The sale target holds just the stored sale: its name as stored.
        if (outcome.stored) m_customers.saleStored(m_saleTarget.text(Col::Customer));
        Messages::show(this, outcome.message);
        if (outcome.stored) m_sellPanel->hide();  // the list shows the record in place
    });
}

}  // namespace sales
