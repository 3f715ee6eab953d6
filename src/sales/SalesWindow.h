#pragma once

#include "Connection.h"
#include "CustomerLookup.h"
#include "Dataset.h"
#include "ListExport.h"
#include "ModalListForm.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
namespace listui {
class FloatingPanel;
class ListPage;
}  // namespace listui

namespace sales {

// The sales window "销售信息": the goods of 表1 with their sales and stock
// figures, where goods are sold. Runs modally in place of the main window.
class SalesWindow : public ModalListForm {
    Q_OBJECT
public:
    explicit SalesWindow(QWidget* parent = nullptr);
    ~SalesWindow() override;

    // The datasets, for a look from outside.
    const store::Dataset& goods() const { return m_goods; }
    const store::Dataset& saleTarget() const { return m_saleTarget; }
    const store::Dataset& exportStaging() const { return m_exportStaging; }
    // The list's rows of `table`, when they are the whole table as the file
    // holds it now: a report prints them without reading them again.
    const store::Dataset* unchangedList(const QString& table) const;
    const CustomerLookup& customerLookup() const { return m_customers; }

public slots:
    // Becoming active: the lists again and the panels hidden.
    void becomeActive();
    // The selling panel with the current goods record.
    void sellCurrent();
    void showDetails();
    void openSearch();
    // The toolbar's refresh reloads every list, the menu's the goods only.
    void reload();
    void printReport();
    void exportList();

signals:
    // "销售明细": the details window runs in this one's place.
    void detailsRequested();
    // "销售打印" and "打印报表": the sales statistics report's print command.
    void printRequested();
    // "收银台" (or F2): the counter window is to open.
    void counterRequested();

protected:
    // Becoming active hides the selling and search panels.
    virtual void hidePanels();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSellPanel();
    void followAmount();
    void checkQuantity();
    void refuseQuantity();
    void fillCustomer();
    void confirmSale();

    store::Connection m_connection;
    store::Dataset m_goods;  // 表1
    // 表3 without rows: the target a sale appends to.
    store::Dataset m_saleTarget;
    store::Dataset m_exportStaging;  // 表5
    CustomerLookup m_customers{m_connection};
    listui::ListPage* m_page;

    listui::FloatingPanel* m_sellPanel;
    QDateEdit* m_date;
    QLineEdit* m_code;
    QLineEdit* m_name;
    QLineEdit* m_model;
    QLineEdit* m_size;
    QLineEdit* m_unit;
    QLineEdit* m_purchasePrice;
    QLineEdit* m_stock;
    QLineEdit* m_price;
    QLineEdit* m_quantity;
    QLineEdit* m_amount;
    QComboBox* m_customer;
    QLineEdit* m_phone;
    QLineEdit* m_address;
    QLineEdit* m_remark;
    // The goods record the selling panel was filled from.
    store::Dataset::Bookmark m_goodsRecord = -1;
    reports::ListExport m_export;
};

}  // namespace sales
