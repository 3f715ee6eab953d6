#include "CompanyDialog.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ActivationTracker.h"
#include "CompanyRecord.h"
#include "ListFrame.h"
#include "Messages.h"
#include "PanelWidgets.h"
#include "Reopen.h"
#include "Schema.h"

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

    auto* title = new QLabel(QStringLiteral("基本资料   保存"), header);
    title->setFont(simSun(16, true));
    title->move(16, 11);
    title->adjustSize();
    auto* at = new QLabel(QStringLiteral("@"), header);
    QFont atFont(QStringLiteral("MS Sans Serif"));
    atFont.setPixelSize(16);
    atFont.setBold(true);
    at->setFont(atFont);
    at->adjustSize();
    // In the gap between the title's two words (x 88 in a 16 px SimSun),
    // wherever the substituted face puts that gap.
    const QFontMetrics words(title->font());
    const int gapFrom = 16 + words.horizontalAdvance(QStringLiteral("基本资料"));
    const int gapTo = 16 + words.horizontalAdvance(QStringLiteral("基本资料   "));
    at->move((gapFrom + gapTo - at->width()) / 2, 10);

    Button1 = listui::addButton(header, QStringLiteral("Button1"), QStringLiteral("保存"), 264, 8);
    Button2 = listui::addButton(header, QStringLiteral("Button2"), QStringLiteral("取消"), 336, 8);
    connect(Button1, &QPushButton::clicked, this, &CompanyDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &CompanyDialog::Button2Click);

    auto* body = new QWidget(this);
    body->setGeometry(0, 39, 428, 148);
    listui::addFields(body, listui::FieldFace::Bordered,
                      {
                          {&Edit1, "Edit1", "公司名称", 80, 16, 321, true},
                          {&Edit2, "Edit2", "公司地址", 80, 40, 321},
                          {&Edit3, "Edit3", "联系人", 80, 64, 121},
                          {&Edit4, "Edit4", "联系电话", 280, 64, 121},
                          {&Edit5, "Edit5", "网址", 80, 88, 321, true},
                          {&Edit6, "Edit6", "备注", 80, 112, 321},
                      });

    listui::ActivationTracker::instance().registerWindow(this);
    FormCreate();
}

void CompanyDialog::FormCreate() {
    store::reopen(ADOConnection1, {{&ADOQuery1, store::Statement::table(store::Tables::Company)}});
    const books::CompanyFields fields = books::companyFields(ADOQuery1);
    Edit1->setText(fields.name);
    Edit2->setText(fields.address);
    Edit3->setText(fields.contact);
    Edit4->setText(fields.telephone);
    Edit5->setText(fields.website);
    Edit6->setText(fields.remark);
}

void CompanyDialog::showEvent(QShowEvent* event) {
    listui::centreOnDesktop(this);
    QDialog::showEvent(event);
}

void CompanyDialog::Button1Click() {
    // A refused save shows the error and keeps the window open.
    listui::guard(this, [this] {
        books::saveCompanyFields(ADOQuery1, {Edit1->text(), Edit2->text(), Edit3->text(),
                                             Edit4->text(), Edit5->text(), Edit6->text()});
        listui::Messages::show(this, QStringLiteral("基本资料保存成功！"));
        close();
    });
}

void CompanyDialog::Button2Click() {
    close();
}
