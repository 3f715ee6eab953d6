#pragma once

#include <array>

#include "Connection.h"
#include "Dataset.h"
#include "ListExport.h"
#include "ModalListForm.h"
#include "SaleRules.h"

class QLineEdit;
class QPushButton;
namespace listui {
class FloatingPanel;
class ListPage;
}  // namespace listui

namespace sales {

// The sales details window "销售明细": one row per sale of 表3. Runs modally
// in place of the sales window.
class SalesDetailsWindow : public ModalListForm {
    Q_OBJECT
public:
    explicit SalesDetailsWindow(QWidget* parent = nullptr);
    ~SalesDetailsWindow() override;

    // The sale records, for a look from outside.
    const store::Dataset& saleRecords() const { return m_sales; }
    // The list's rows of `table`, when they are the whole table as the file
    // holds it now: a report prints them without reading them again.
    const store::Dataset* unchangedList(const QString& table) const;
    // Which customer fields the user edited since the panel was filled.
    const CustomerFlags& changedFlags() const { return m_changed; }

public slots:
    // Becoming active: the list again and the panels hidden.
    void becomeActive();
    // The correction panel with the current sale record, the search panel hidden.
    void modifyCurrent();
    void deleteSelected();
    void openSearch();
    void reload();
    void printReport();
    void exportList();

signals:
    // "明细打印": the sales detail report's print command.
    void printRequested();

protected:
    // Becoming active hides the correction and search panels.
    virtual void hidePanels();

private:
    void buildCorrectionPanel();
    // The toolbar and the menu hide the search panel; a double click leaves it.
    void openCorrection(bool hideSearch);
    void saveCorrection();

    store::Connection m_connection;
    store::Dataset m_sales;  // 表3
    listui::ListPage* m_page;

    listui::FloatingPanel* m_correctionPanel;
    std::array<QLineEdit*, 7> m_saleFields{};  // 商品编码 .. 销售数量, read-only
    std::array<QLineEdit*, CustomerFieldCount> m_customerFields{};
    // The sale record the correction panel was filled from.
    store::Dataset::Bookmark m_saleRecord = -1;
    CustomerFlags m_changed{};
    reports::ListExport m_export;
};

}  // namespace sales
