/*
 * Builds the main window around one connection, two datasets (the goods table and the export
 * staging table) and a ListPage that shows the goods list with its commands, search panel and
 * reloads. One entry panel serves both adding and modifying: addRecord and openForModify fill its
 * fields through setEntryTexts, which also clears the edit flags. saveNew and saveModified then
 * hand entryTexts to the purchase rules, whose Outcome gives the message to show and whether the
 * record was stored. A record asked for from elsewhere waits in m_shownRecord until becomeActive
 * reloads the list and moves there. Backup and restore go through DataFileCommands, and a replaced
 * data file closes the window.
 */
#include "PurchaseWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "ColumnSpec.h"
#include "DesktopShortcut.h"
#include "FloatingPanel.h"
#include "KeepCurrent.h"
#include "ListCommands.h"
#include "ListFrame.h"
#include "ListPage.h"
#include "Messages.h"
#include "NumericKeyFilter.h"
#include "PanelWidgets.h"
#include "RecordGrid.h"
#include "Schema.h"

namespace app {

using listui::FieldFace;
using listui::simSun;
using listui::Pictures::Tool;
using store::Statement;
namespace Col = store::Columns;
namespace Tables = store::Tables;

QString PurchaseWindow::webSite() {
    return QStringLiteral("https://lantong.example.com");
}

// m_connection is declared before both datasets, so it is built before they are opened on it.
PurchaseWindow::PurchaseWindow(QWidget* parent)
    : QMainWindow(parent),
      m_goods(m_connection, Statement::table(Tables::Goods)),
      m_exportStaging(m_connection, Statement::table(Tables::PurchaseExport)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("岚桐进销存管理软件 V2.2（旗舰版）"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(listui::Pictures::windowIcon());

    auto* frame = new listui::ListFrame;
    setCentralWidget(frame);
    // With a fixed size constraint the window takes its layout's size hint and the user cannot
    // resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    addSupportContact();

    m_page = new listui::ListPage(this, frame, m_connection);
    m_page->showList(m_goods, listui::purchaseColumns(), QStringLiteral("双击可以修改信息"));
    // The search panel stays as it is: the user may be going through a result.
    connect(m_page->grid(), &listui::RecordGrid::rowDoubleClicked, this,
            [this] { openForModify(false); });
    using W = PurchaseWindow;
    m_page->addCommands<W>(this, 24,
                           {{"添加信息", "添加信息", Tool::Add, "N1", &W::addRecord},
                            {"修改信息", "修改信息", Tool::Modify, "N2", &W::modifyCurrent},
                            {"删除信息", "删除信息", Tool::Delete, "N3", &W::deleteSelected},
                            {},
                            {"查询信息", "查询信息", Tool::Search, "N11", &W::openSearch},
                            {"刷新信息", "刷新信息", Tool::Refresh, "N12", &W::reload},
                            {},
                            {"进货打印", "进货打印", Tool::Print, "N14", &W::printReport},
                            {"数据导出", "数据导出", Tool::Export, "N7", &W::exportList}});
    // In the room between 数据导出 (SpeedButton7, ending at 801) and the logo
    // (at 888): narrower than the others, in a smaller type, so it covers
    // and moves neither. Not in the context menu.
    QToolButton* analysis =
        frame->addSpeedButton(8, 802, QStringLiteral("经营分析"), Tool::Analysis);
    // This geometry replaces whatever addSpeedButton gave: starting at 802 and 85 wide, the button
    // ends at 887, one pixel short of the logo at 888.
    analysis->setGeometry(802, 7, 85, 33);
    analysis->setIconSize(QSize(18, 18));
    analysis->setFont(simSun(12, true));
    connect(analysis, &QToolButton::clicked, this, &PurchaseWindow::analysisRequested);
    buildEntryPanel();
    m_page->addSearchPanel(Tables::Goods,
                           {"Panel5",
                            {224, 168},
                            {481, 97},
                            {456, 8},
                            "Image3",
                            FieldFace::Bordered,
                            "Button4",
                            {400, 38}},
                           {{"Edit13", "商品编码", Col::Code, 80, 40, 121},
                            {"Edit14", "商品名称", Col::Name, 272, 40, 121},
                            {"Edit15", "联系人", Col::Contact, 80, 64, 121},
                            {"Edit16", "联系电话", Col::Phone, 272, 64, 121}});
    // m_goods is the one dataset handed to the page's reloads, with the same whole-table statement
    // it was built with.
    m_page->setReloads({{&m_goods, Statement::table(Tables::Goods)}});
    addMenuBar();

    m_page->open();  // read once: the first activation finds nothing changed
    // The staging rows are read by the export that refills them: they may be
    // a whole goods table long, and nothing shows them before.
    m_exportStaging.check();
    m_page->trackActivation([this] { becomeActive(); });
    // The launcher is written on every start, after the list has opened.
    writeDesktopShortcut();
}

// The list and its panels go before the datasets they show.
PurchaseWindow::~PurchaseWindow() {
    // The base QMainWindow deletes its children only after this class's members are destroyed;
    // deleting the central widget here takes the list and its panels down while m_goods,
    // m_exportStaging and m_connection still exist.
    delete centralWidget();
}

void PurchaseWindow::addSupportContact() {
    // The cast holds because the constructor calls this only after setting a ListFrame as the
    // central widget.
    listui::ListFrame* frame = static_cast<listui::ListFrame*>(centralWidget());
    auto* logo = new QLabel(frame);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setGeometry(888, 10, 99, 27);
    logo->setPixmap(listui::Pictures::logo());
    // A click on the logo opens the support site, as 【技术支持】 does.
    frame->makeClickable(logo, [this] { openSupportSite(); });

    const struct {
        const char* name;
        int left;
        const char* text;
    } contacts[] = {
        {"Label1", 472, "客服QQ：2730519086"},
        {"Label2", 624, "电话：0571-85052319"},
        {"Label3", 800, "邮箱：lantong@example.com"},
    };
    for (const auto& c : contacts) {
        auto* label = new QLabel(QString::fromUtf8(c.text), frame);
        label->setObjectName(QString::fromLatin1(c.name));
        label->setFont(simSun(13));
        // Every label sits on one line at y 576; adjustSize makes each one as wide as its text.
        label->move(c.left, 576);
        label->adjustSize();
    }
}

void PurchaseWindow::addMenuBar() {
    // The captions carry no accelerators, and the menu bar stays in the window.
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setNativeMenuBar(false);
    bar->setFont(simSun(13));
    const struct {
        const char* name;
        const char* caption;
        void (PurchaseWindow::*slot)();
    } items[] = {
        {"N4", "【基本资料】", &PurchaseWindow::companyRequested},
        {"N5", "【销售信息】", &PurchaseWindow::salesRequested},
        {"N8", "【数据备份】", &PurchaseWindow::backUp},
        {"N9", "【数据恢复】", &PurchaseWindow::restore},
        {"N15", "【技术支持】", &PurchaseWindow::openSupportSite},
        {"N16", "【常见问题】", &PurchaseWindow::openQuestions},
    };
    for (const auto& i : items) {
        QAction* a = bar->addAction(QString::fromUtf8(i.caption));
        a->setObjectName(QString::fromLatin1(i.name));
        // Signals share the member-pointer type of slots, so the 【基本资料】 and 【销售信息】 entries re-emit
        // companyRequested and salesRequested.
        connect(a, &QAction::triggered, this, i.slot);
    }
    QAction* quit = bar->addAction(QStringLiteral("【退出软件】"));
    quit->setObjectName(QStringLiteral("N17"));
    // Quitting goes through close(), so closeEvent runs and emits closed() just as it does for the
    // title bar's close button.
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

void PurchaseWindow::reload() {
    m_page->reloadCommand();
}

void PurchaseWindow::becomeActive() {
    reload();
    // std::exchange clears the mark as it is used, so only the first activation after
    // showGoodsRecord moves the list. With key 42 stored, that activation reloads, goes to 42 and
    // leaves -1.
    if (m_shownRecord >= 0) m_goods.gotoBookmark(std::exchange(m_shownRecord, -1));
}

void PurchaseWindow::showGoodsRecord(qint64 key) {
    listui::guard(this, [&] {
        // The whole list as the file holds it now: the record may be outside
        // a search result, or gone since the analysis read it.
        const store::Dataset::Bookmark was = m_goods.currentIndex() >= 0 ? m_goods.bookmark() : -1;
        m_page->reload();
        if (!m_goods.gotoBookmark(key)) {  // gone since the analysis read it
            if (was >= 0) m_goods.gotoBookmark(was);
            listui::Messages::show(this, QStringLiteral("该商品信息已不存在。"));
            return;
        }
        // Kept for becomeActive: the activation that raise() and activateWindow() bring reloads
        // the list again, and the mark takes it back to this record after that reload.
        m_shownRecord = key;
        raise();
        activateWindow();
    });
}

void PurchaseWindow::buildEntryPanel() {
    m_entryPanel = m_page->frame()->addPanel(QStringLiteral("Panel2"), {240, 88}, {425, 289},
                                             {400, 8}, QStringLiteral("Image2"));
    QWidget* panel = m_entryPanel;
    // The panel's close box only hides it; the fields keep their texts until the next fill.
    connect(m_entryPanel, &listui::FloatingPanel::closeClicked, m_entryPanel, &QWidget::hide);

    using namespace purchase;
    auto& e = m_entry;
    listui::addFields(panel, FieldFace::Bordered,
                      {
                          {&e[Code], "Edit1", "商品编码", 80, 40, 121},
                          {&e[Name], "Edit2", "商品名称", 280, 40, 121},
                          {&e[Model], "Edit3", "商品型号", 80, 64, 121},
                          {&e[Size], "Edit4", "商品规格", 280, 64, 121},
                          {&e[Unit], "Edit5", "单位", 80, 88, 121},
                          {&e[Price], "Edit6", "进货单价", 80, 120, 121},
                          {&e[Quantity], "Edit7", "进货数量", 280, 120, 121},
                          {&e[Supplier], "Edit8", "供货单位", 80, 152, 121},
                          {&e[Contact], "Edit9", "联系人", 280, 152, 121},
                          {&e[Phone], "Edit10", "联系电话", 80, 176, 321},
                          {&e[Address], "Edit11", "详细地址", 80, 200, 321},
                          {&e[Remark], "Edit12", "备注", 80, 224, 321},
                      });
    for (int field = 0; field < FieldCount; ++field) {
        // Only the user's edits count as changes; setText() does not emit this.
        connect(e[field], &QLineEdit::textEdited, this, [this, field] { m_changed[field] = true; });
    }

    listui::addGroupNumber(panel, QStringLiteral("①"), QStringLiteral("商品信息"), 40,
                           QStringLiteral("Label4"));
    listui::addGroupNumber(panel, QStringLiteral("②"), QStringLiteral("进货信息"), 120,
                           QStringLiteral("Label5"));
    listui::addGroupNumber(panel, QStringLiteral("③"), QStringLiteral("供货商信息"), 152,
                           QStringLiteral("Label6"));
    listui::addRule(panel, QStringLiteral("Bevel1"), 112);
    listui::addRule(panel, QStringLiteral("Bevel2"), 144);

    // The add and modify buttons share one place at 136, 256; addRecord and openForModify each
    // show one and hide the other.
    m_addButton =
        listui::addButton(panel, QStringLiteral("Button1"), QStringLiteral("添加"), 136, 256);
    m_modifyButton =
        listui::addButton(panel, QStringLiteral("Button3"), QStringLiteral("修改"), 136, 256);
    m_modifyButton->hide();
    QPushButton* cancel =
        listui::addButton(panel, QStringLiteral("Button2"), QStringLiteral("取消"), 224, 256);
    connect(m_addButton, &QPushButton::clicked, this, &PurchaseWindow::saveNew);
    connect(cancel, &QPushButton::clicked, m_entryPanel, &QWidget::hide);
    connect(m_modifyButton, &QPushButton::clicked, this, &PurchaseWindow::saveModified);

    auto* numbers = new listui::NumericKeyFilter(panel);
    // Only the price and quantity fields get the numeric key filter.
    numbers->attach(e[Price]);
    numbers->attach(e[Quantity]);
}

purchase::Texts PurchaseWindow::entryTexts() const {
    purchase::Texts texts;
    // Reads the fields in purchase's field-index order, the same order setEntryTexts writes them.
    for (int f = 0; f < purchase::FieldCount; ++f) texts[f] = m_entry[f]->text();
    return texts;
}

void PurchaseWindow::setEntryTexts(const purchase::Texts& texts) {
    for (int f = 0; f < purchase::FieldCount; ++f) m_entry[f]->setText(texts[f]);
    // setText() does not emit textEdited, so after this the flags mark only what the user types
    // from here on.
    m_changed.fill(false);
}

void PurchaseWindow::addRecord() {
    m_entryPanel->open();
    m_page->searchPanel()->hide();
    m_addButton->show();
    m_modifyButton->hide();
    // A new entry starts from the rules' defaults, with every flag cleared.
    setEntryTexts(purchase::addDefaults());
}

void PurchaseWindow::modifyCurrent() {
    openForModify(true);
}

void PurchaseWindow::openForModify(bool hideSearch) {
    listui::guard(this, [&] {
        // An empty list opens no panel: a warning is shown and the entry fields keep what they
        // held.
        if (m_goods.rowCount() == 0) {
            listui::Messages::show(this, purchase::kNothingToModify,
                                   listui::Messages::Buttons::OkCancel,
                                   listui::Messages::Icon::Warning);
            return;
        }
        setEntryTexts(purchase::fieldsOf(m_goods));
        // The save goes to this record, wherever the list's current row is by then.
        m_modifyRecord = m_goods.bookmark();
        m_entryPanel->open();
        if (hideSearch) m_page->searchPanel()->hide();
        m_addButton->hide();
        m_modifyButton->show();
    });
}

void PurchaseWindow::showStoredForModify() {
    // The record is no longer in the list, so the panel closes rather than show another record's
    // fields.
    if (m_goods.indexOf(m_modifyRecord) < 0) {
        m_entryPanel->hide();
        return;
    }
    store::KeepCurrent keep(m_goods);
    m_goods.gotoBookmark(m_modifyRecord);
    setEntryTexts(purchase::fieldsOf(m_goods));
}

void PurchaseWindow::openSearch() {
    m_page->searchPanel()->open();
    m_entryPanel->hide();
}

void PurchaseWindow::deleteSelected() {
    const QString& hint =
        listui::fromContextMenu(sender()) ? listui::kDeleteHintRecord : listui::kDeleteHintInfo;
    listui::guard(this, [&] { listui::deleteSelectedRecords(*m_page->grid(), hint, this); });
}

const store::Dataset* PurchaseWindow::unchangedList(const QString& table) const {
    return m_page->unchangedWholeTable(table);
}

void PurchaseWindow::printReport() {
    emit printRequested();
}

void PurchaseWindow::exportList() {
    listui::guard(this, [this] {
        // The last argument is true only when the page's unchanged whole table is m_goods itself,
        // that is, when the list holds the whole goods table unchanged.
        m_export.exportGoods(this, m_goods, m_exportStaging, staging::List::Purchases, nullptr,
                             m_page->unchangedWholeTable(store::Tables::Goods) == &m_goods);
    });
}

void PurchaseWindow::backUp() {
    m_dataFile.backup(this);
}

// A replaced data file ends the program; the next start works on it.
void PurchaseWindow::restore() {
    const bool replaced = m_dataFile.restore(this, [this] {
        // The datasets close before the connection they were opened on.
        m_goods.close();
        m_exportStaging.close();
        m_connection.close();
    });
    // close() leads to closeEvent and the closed() signal, which ends the program.
    if (replaced) close();
}

// Whether a browser opens is the desktop's business; nothing is reported.
void PurchaseWindow::openSupportSite() {
    QDesktopServices::openUrl(QUrl(webSite()));
}

void PurchaseWindow::openQuestions() {
    QDesktopServices::openUrl(QUrl(webSite() + QStringLiteral("/qjques.htm")));
}

void PurchaseWindow::saveNew() {
    listui::guard(this, [this] {
        // The whole table again, also when the entry is refused.
        m_page->reload();
        const purchase::Outcome outcome = purchase::add(m_goods, entryTexts());
        // A refused entry keeps the fields as typed, so the user can correct them.
        if (!outcome.stored) {
            listui::Messages::show(this, outcome.message);
            return;
        }
        setEntryTexts(purchase::addDefaults());
        listui::Messages::show(this, outcome.message);
        // The list is read again after the store, so it holds the new record.
        m_page->reload();
        // The next entry starts where this one did.
        m_entryPanel->focusFirstField();
    });
}

void PurchaseWindow::saveModified() {
    listui::guard(this, [this] {
        // The edit flags go with the texts to purchase::modify. The panel stays open unless the
        // record was stored, so a refused change can be made again.
        const purchase::Outcome outcome =
            purchase::modify(m_goods, m_modifyRecord, entryTexts(), m_changed);
        // The record as another till left it, to be modified anew.
        if (outcome.stale) showStoredForModify();
        listui::Messages::show(this, outcome.message);
        if (outcome.stored) m_entryPanel->hide();
    });
}

void PurchaseWindow::showEvent(QShowEvent* event) {
    // The window is centred on every show, before the base handling.
    listui::centreOnDesktop(this);
    QMainWindow::showEvent(event);
}

void PurchaseWindow::closeEvent(QCloseEvent* event) {
    // Every close is accepted; closed() tells the program to end.
    event->accept();
    emit closed();
}

}  // namespace app
