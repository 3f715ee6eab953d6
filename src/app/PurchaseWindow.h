#pragma once

#include <QMainWindow>
#include <array>

#include "Connection.h"
#include "DataFileCommands.h"
#include "Dataset.h"
#include "ListExport.h"
#include "PurchaseRules.h"

class QLineEdit;
class QPushButton;
namespace listui {
class FloatingPanel;
class ListPage;
}  // namespace listui

namespace app {

// The main window: the purchase list of 表1, the menu bar that leads to the
// other windows, and the maker's support contact. Closing it ends the program.
class PurchaseWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PurchaseWindow(QWidget* parent = nullptr);
    ~PurchaseWindow() override;

    // The maker's web site; its page "/qjques.htm" answers common questions.
    static QString webSite();

    // The datasets, for a look from outside.
    const store::Dataset& goods() const { return m_goods; }
    const store::Dataset& exportStaging() const { return m_exportStaging; }
    // The list's rows of `table`, when they are the whole table as the file
    // holds it now: a report prints them without reading them again.
    const store::Dataset* unchangedList(const QString& table) const;
    // The entry panel's fields the user has edited since the program last
    // set them, Edit1..Edit12.
    const purchase::Flags& changedFlags() const { return m_changed; }

public slots:
    // Becoming active: the list again.
    void becomeActive();
    void addRecord();
    // The entry panel with the current goods record, the search panel hidden.
    void modifyCurrent();
    // The context menu's hint speaks of records, the toolbar's of information.
    void deleteSelected();
    void openSearch();
    void reload();
    void printReport();
    void exportList();
    void backUp();
    void restore();
    void openSupportSite();
    void openQuestions();
    // The goods record with this rowid becomes the current row of the full
    // list as the file holds it; the window comes to the front.
    void showGoodsRecord(qint64 key);

signals:
    // "【基本资料】": the company window over this one.
    void companyRequested();
    // "【销售信息】": the sales window in this one's place.
    void salesRequested();
    // The window has closed: the program ends.
    void closed();
    // "进货打印": the purchase report's print command.
    void printRequested();
    // "经营分析": the analysis window.
    void analysisRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addMenuBar();
    void addSupportContact();
    void buildEntryPanel();
    void openForModify(bool hideSearch);
    void saveNew();
    void saveModified();
    purchase::Texts entryTexts() const;
    void setEntryTexts(const purchase::Texts& texts);

    store::Connection m_connection;
    store::Dataset m_goods;          // 表1
    store::Dataset m_exportStaging;  // 表4
    listui::ListPage* m_page;

    listui::FloatingPanel* m_entryPanel;
    std::array<QLineEdit*, purchase::FieldCount> m_entry{};
    QPushButton* m_addButton;     // 添加
    QPushButton* m_modifyButton;  // 修改
    purchase::Flags m_changed{};
    // The goods record the entry panel was filled from for a modify.
    store::Dataset::Bookmark m_modifyRecord = -1;
    // The goods record asked for from elsewhere: becoming active reads the
    // list again and moves there.
    store::Dataset::Bookmark m_shownRecord = -1;

    reports::ListExport m_export;
    DataFileCommands m_dataFile;
};

}  // namespace app
