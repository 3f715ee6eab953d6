#pragma once

#include <QDialog>

#include "Connection.h"
#include "Dataset.h"

class QLineEdit;
class QPushButton;

namespace company {

// The company information window "基本资料": the shop's own record, the first
// row of 表2, shown modally over the main window. Its dataset stays open on
// that row for the life of the program; the reports read it from here.
class CompanyDialog : public QDialog {
    Q_OBJECT
public:
    explicit CompanyDialog(QWidget* parent = nullptr);

    // The company record the report headers print.
    const store::Dataset& companyRecord() const { return m_record; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void save();

    store::Connection m_connection;
    store::Dataset m_record{m_connection};

    QLineEdit* m_name;            // Edit1, 公司名称 (read-only)
    QLineEdit* m_address;         // Edit2, 公司地址
    QLineEdit* m_contact;         // Edit3, 联系人
    QLineEdit* m_phone;           // Edit4, 联系电话
    QLineEdit* m_website;         // Edit5, 网址 (read-only)
    QLineEdit* m_remark;          // Edit6, 备注
    QPushButton* m_saveButton;    // Button1, 保存
    QPushButton* m_cancelButton;  // Button2, 取消
};

}  // namespace company
