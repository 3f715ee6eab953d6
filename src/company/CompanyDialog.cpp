/*
 * Builds the fixed-size 基本资料 window by hand: a raised header holding the title and the 保存 and 取消
 * buttons, and a body of six labelled edit fields placed by pixel. Construction ends by
 * registering the window with the activation tracker and loading the company record into the
 * fields. Saving runs books::saveCompanyFields inside listui::guard, so a thrown error is shown
 * there and the window stays open. Only a save that returns shows the success message and closes.
 */
#include "CompanyDialog.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "ActivationTracker.h"
#include "CompanyRecord.h"
#include "ListFrame.h"
#include "Messages.h"
#include "PanelWidgets.h"
#include "Reopen.h"
#include "Schema.h"

namespace company {

using listui::simSun;

CompanyDialog::CompanyDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("JbzlForm"));
    setWindowTitle(QStringLiteral("基本资料"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(428, 187);
    setFont(simSun(13));

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("Panel1"));
    header->setGeometry(0, 0, 428, 39);
    header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    header->setLineWidth(2);

    // "基本资料 @ 保存": three labels, so that the at sign keeps a visible gap
    // to both words in whatever face stands in for SimSun and MS Sans Serif.
    auto* title = new QLabel(QStringLiteral("基本资料"), header);
    title->setObjectName(QStringLiteral("titleWords"));
    title->setFont(simSun(16, true));
    title->move(16, 11);
    title->adjustSize();
    auto* at = new QLabel(QStringLiteral("@"), header);
    at->setObjectName(QStringLiteral("titleAt"));
    QFont atFont(QStringLiteral("MS Sans Serif"));
    atFont.setPixelSize(16);
    atFont.setBold(true);
    at->setFont(atFont);
    at->adjustSize();
    auto* save = new QLabel(QStringLiteral("保存"), header);
    save->setObjectName(QStringLiteral("titleSave"));
    save->setFont(title->font());
    save->adjustSize();
    // The gap three SimSun blanks leave (x 80 to 104), the at sign centred in
    // it, and never less than a few pixels each side.
    const QFontMetrics words(title->font());
    // The title words start at x 16, so they end at 16 plus their advance in the title font.
    const int wordsEnd = 16 + words.horizontalAdvance(QStringLiteral("基本资料"));
    // The at sign's ink box is centred, not its advance box. For example, with an ink 12 pixels
    // wide and three blanks 24 wide, side is max(5, 6) = 6.
    const QRect ink = QFontMetrics(atFont).boundingRect(u'@');
    const int side =
        std::max(5, (words.horizontalAdvance(QStringLiteral("   ")) - ink.width()) / 2);
    // The label is shifted left by the ink's left bearing, so the ink itself starts at wordsEnd +
    // side.
    at->move(wordsEnd + side - ink.left(), 10);
    // 保存 starts one side after the ink ends: 80 + 12 + 12 = 104 in the example.
    save->move(wordsEnd + 2 * side + ink.width(), 11);

    m_saveButton =
        listui::addButton(header, QStringLiteral("Button1"), QStringLiteral("保存"), 264, 8);
    m_cancelButton =
        listui::addButton(header, QStringLiteral("Button2"), QStringLiteral("取消"), 336, 8);
    connect(m_saveButton, &QPushButton::clicked, this, &CompanyDialog::save);
    // Cancel closes without writing. The edited text stays in the fields, because load() runs only
    // in the constructor.
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::close);

    auto* body = new QWidget(this);
    body->setGeometry(0, 39, 428, 148);
    // Each entry gives the member that receives the edit, its object name, its label, x, y and
    // width. The trailing true marks the two fields the header calls read-only.
    listui::addFields(body, listui::FieldFace::Bordered,
                      {
                          {&m_name, "Edit1", "公司名称", 80, 16, 321, true},
                          {&m_address, "Edit2", "公司地址", 80, 40, 321},
                          {&m_contact, "Edit3", "联系人", 80, 64, 121},
                          {&m_phone, "Edit4", "联系电话", 280, 64, 121},
                          {&m_website, "Edit5", "网址", 80, 88, 321, true},
                          {&m_remark, "Edit6", "备注", 80, 112, 321},
                      });

    listui::ActivationTracker::instance().registerWindow(this);
    load();
}

void CompanyDialog::load() {
    // Reopens m_record on the company table through the dialog's own connection. companyFields
    // then turns the record into the six texts.
    store::reopen(m_connection, {{&m_record, store::Statement::table(store::Tables::Company)}});
    const books::CompanyFields fields = books::companyFields(m_record);
    m_name->setText(fields.name);
    m_address->setText(fields.address);
    m_contact->setText(fields.contact);
    m_phone->setText(fields.telephone);
    m_website->setText(fields.website);
    m_remark->setText(fields.remark);
}

void CompanyDialog::showEvent(QShowEvent* event) {
    // The window is centred on the desktop each time it is shown, before the base handling runs.
    listui::centreOnDesktop(this);
    QDialog::showEvent(event);
}

void CompanyDialog::save() {
    // A refused save shows the error and keeps the window open.
    listui::guard(this, [this] {
        // The six texts are passed in the same order as the fields are built.
        books::saveCompanyFields(m_record, {m_name->text(), m_address->text(), m_contact->text(),
                                            m_phone->text(), m_website->text(), m_remark->text()});
        listui::Messages::show(this, QStringLiteral("基本资料保存成功！"));
        close();
    });
}

}  // namespace company
