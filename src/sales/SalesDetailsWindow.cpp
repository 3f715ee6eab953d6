/*
 * Builds the sales-details list window. A ListPage shows the Sales table with a toolbar of
 * commands, a search panel and a correction panel. openCorrection fills the correction panel from
 * the current record, remembers its bookmark and clears the change flags; edits to customer fields
 * set those flags; saveCorrection passes texts and flags to correct(). Each time the window
 * becomes active it reloads and hides both panels, and printing is left to a connected receiver of
 * printRequested.
 */
#include "SalesDetailsWindow.h"

#include <QLineEdit>
#include <QPushButton>

#include "ColumnSpec.h"
#include "FloatingPanel.h"
#include "ListCommands.h"
#include "ListFrame.h"
#include "ListPage.h"
#include "Messages.h"
#include "NumberText.h"
#include "NumericKeyFilter.h"
#include "PanelWidgets.h"
#include "RecordGrid.h"
#include "Schema.h"

namespace sales {

using listui::FieldFace;
using listui::Messages;
using listui::Pictures::Tool;
using store::Statement;
namespace Col = store::Columns;
namespace Tables = store::Tables;

SalesDetailsWindow::SalesDetailsWindow(QWidget* parent)
    : ModalListForm(parent), m_sales(m_connection, Statement::table(Tables::Sales)) {
    setObjectName(QStringLiteral("XsmxForm"));
    setWindowTitle(QStringLiteral("销售明细"));

    m_page = new listui::ListPage(this, frame(), m_connection);
    m_page->showList(m_sales, listui::salesDetailColumns());
    // A double-click opens the correction panel but leaves the search panel open, unlike the
    // modify command.
    connect(m_page->grid(), &listui::RecordGrid::rowDoubleClicked, this,
            [this] { openCorrection(false); });
    using W = SalesDetailsWindow;
    m_page->addCommands<W>(this, 8,
                           {{"修改信息", "修改信息", Tool::Modify, "N1", &W::modifyCurrent},
                            {"删除信息", "删除信息", Tool::Delete, "N2", &W::deleteSelected},
                            {},
                            {"查询信息", "查询信息", Tool::Search, "N4", &W::openSearch},
                            {"刷新信息", "刷新信息", Tool::Refresh, "N5", &W::reload},
                            {},
                            {"明细打印", "明细打印", Tool::Print, "N7", &W::printReport},
                            {"数据导出", "数据导出", Tool::Export, "N8", &W::exportList},
                            {},
                            {"关闭窗口", "关闭窗口", Tool::Close, "N10", &W::leave}});

    buildCorrectionPanel();
    // The search panel filters on code, name, customer and phone.
    m_page->addSearchPanel(Tables::Sales,
                           {"Panel5",
                            {224, 168},
                            {481, 97},
                            {456, 8},
                            "Image3",
                            FieldFace::Sunken,
                            "Button3",
                            {400, 40}},
                           {{"Edit12", "商品编码", Col::Code, 80, 40, 121},
                            {"Edit13", "商品名称", Col::Name, 264, 40, 121},
                            {"Edit14", "客户姓名", Col::Customer, 80, 64, 121},
                            {"Edit15", "联系电话", Col::Phone, 264, 64, 121}});
    // The reload command reruns the whole-table statement into m_sales.
    m_page->setReloads({{&m_sales, Statement::table(Tables::Sales)}});

    // Only checked here: the rows are read when the window is first shown.
    m_sales.check();
    m_page->trackActivation([this] { becomeActive(); });
}

// The list and its panels go before the datasets they show.
SalesDetailsWindow::~SalesDetailsWindow() {
    delete frame();
}

// s holds the seven sale fields shown from the record, in index order 0 to 6; c holds the four
// customer fields indexed by Customer, Phone, Address and Remark, which are the texts a save
// sends.
void SalesDetailsWindow::buildCorrectionPanel() {
    m_correctionPanel = frame()->addPanel(QStringLiteral("Panel2"), {256, 88}, {417, 265}, {392, 8},
                                          QStringLiteral("Image2"));
    QWidget* panel = m_correctionPanel;
    connect(m_correctionPanel, &listui::FloatingPanel::closeClicked, m_correctionPanel,
            &QWidget::hide);

    listui::addGroupNumber(panel, QStringLiteral("①"), QStringLiteral("商品信息"), 40);
    listui::addGroupNumber(panel, QStringLiteral("②"), QStringLiteral("销售信息"), 120);
    listui::addGroupNumber(panel, QStringLiteral("③"), QStringLiteral("客户信息"), 152);
    listui::addRule(panel, QStringLiteral("Bevel1"), 112);
    listui::addRule(panel, QStringLiteral("Bevel2"), 144);

    auto& s = m_saleFields;
    auto& c = m_customerFields;
    listui::addFields(panel, FieldFace::Sunken,
                      {
                          {&s[0], "Edit1", "商品编码", 80, 40, 121, true},
                          {&s[1], "Edit2", "商品名称", 272, 40, 121, true},
                          {&s[2], "Edit3", "商品型号", 80, 64, 121, true},
                          {&s[3], "Edit4", "商品规格", 272, 64, 121, true},
                          {&s[4], "Edit5", "单位", 80, 88, 121, true},
                          {&s[5], "Edit6", "销售单价", 80, 120, 121, true},
                          {&s[6], "Edit7", "销售数量", 272, 120, 121, true},
                          {&c[Customer], "Edit8", "客户姓名", 80, 152, 121, false},
                          {&c[Phone], "Edit9", "联系电话", 272, 152, 121, false},
                          {&c[Address], "Edit10", "详细地址", 80, 176, 313, false},
                          {&c[Remark], "Edit11", "备注", 80, 200, 313, false},
                      });
    // Only the price and quantity fields take this numeric key filter.
    auto* numbers = new listui::NumericKeyFilter(panel);
    numbers->attach(s[5]);
    numbers->attach(s[6]);
    // Only the user's edits mark a field; the program's setText() does not.
    for (int field = 0; field < CustomerFieldCount; ++field)
        connect(c[field], &QLineEdit::textEdited, this, [this, field] { m_changed[field] = true; });

    QPushButton* save =
        listui::addButton(panel, QStringLiteral("Button1"), QStringLiteral("修改"), 136, 232);
    QPushButton* cancel =
        listui::addButton(panel, QStringLiteral("Button2"), QStringLiteral("取消"), 224, 232);
    // Cancel and the close box only hide the panel; flags and bookmark persist until the next open
    // resets them.
    connect(save, &QPushButton::clicked, this, &SalesDetailsWindow::saveCorrection);
    connect(cancel, &QPushButton::clicked, m_correctionPanel, &QWidget::hide);
}

void SalesDetailsWindow::reload() {
    m_page->reloadCommand();
}

void SalesDetailsWindow::becomeActive() {
    m_page->reloadCommand([this] { hidePanels(); });
}

void SalesDetailsWindow::hidePanels() {
    m_correctionPanel->hide();
    m_page->searchPanel()->hide();
}

// An unopened or empty list gives a warning and leaves the panel unchanged.
void SalesDetailsWindow::openCorrection(bool hideSearch) {
    listui::guard(this, [this, hideSearch] {
        if (!m_sales.isOpen() || m_sales.rowCount() == 0) {
            Messages::show(this, kNothingToCorrect, Messages::Buttons::OkCancel,
                           Messages::Icon::Warning);
            return;
        }
        // Both figures first: a record that cannot show them leaves the panel as it was.
        const QString price = store::NumberText::round2(m_sales.text(Col::SalePrice));
        const QString quantity = store::NumberText::round2(m_sales.text(Col::SaleQuantity));
        // The order here matches s[0] to s[4].
        const QString shown[] = {Col::Code, Col::Name, Col::Model, Col::Size, Col::Unit};
        for (int i = 0; i < 5; ++i) m_saleFields[i]->setText(m_sales.text(shown[i]));
        m_saleFields[5]->setText(price);
        m_saleFields[6]->setText(quantity);
        const QString customer[] = {Col::Customer, Col::Phone, Col::Address, Col::Remark};
        for (int f = 0; f < CustomerFieldCount; ++f)
            m_customerFields[f]->setText(m_sales.text(customer[f]));
        // Cleared after the setText calls so that only later user edits count. The bookmark ties
        // the save to this record even if the current row moves.
        m_changed.fill(false);
        m_saleRecord = m_sales.bookmark();

        m_correctionPanel->open();
        if (hideSearch) m_page->searchPanel()->hide();
    });
}

void SalesDetailsWindow::modifyCurrent() {
    openCorrection(true);
}

// All four texts go with their flags, and correct() decides what to store. The message shows
// either way; on failure the panel stays open for another attempt.
void SalesDetailsWindow::saveCorrection() {
    listui::guard(this, [this] {
        CustomerTexts texts;
        for (int f = 0; f < CustomerFieldCount; ++f) texts[f] = m_customerFields[f]->text();
        const Outcome outcome = correct(m_sales, m_saleRecord, texts, m_changed);
        Messages::show(this, outcome.message);
        if (outcome.stored) m_correctionPanel->hide();  // the list shows the record in place
    });
}

void SalesDetailsWindow::deleteSelected() {
    listui::guard(this, [this] {
        listui::deleteSelectedRecords(*m_page->grid(), listui::kDeleteHintInfo, this);
    });
}

// The search panel and the correction panel are not left open together by this command.
void SalesDetailsWindow::openSearch() {
    m_page->searchPanel()->open();
    m_correctionPanel->hide();
}

// The page's answer for the named table, passed through unchanged.
const store::Dataset* SalesDetailsWindow::unchangedList(const QString& table) const {
    return m_page->unchangedWholeTable(table);
}

void SalesDetailsWindow::printReport() {
    emit printRequested();
}

// Exports the m_sales dataset as the list shows it.
void SalesDetailsWindow::exportList() {
    listui::guard(this, [this] { m_export.exportList(this, m_sales); });
}

}  // namespace sales
