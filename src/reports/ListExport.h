#pragma once

#include <QString>

#include "ExportStaging.h"
#include "FileChoice.h"

class QWidget;

namespace store {
class Dataset;
}

namespace reports {

inline const QString kExported = QStringLiteral("成功导出全部数据!");

// A list window's "数据导出" from the save dialog on. Each window owns one,
// so its dialog offers the window's last name again.
class ListExport {
public:
    ListExport();

    // The purchase and sales windows' export: the goods list (and
    // `alsoReload`, with its table, when given) reloaded by the reopen cycle, the staging table
    // refilled from it, then the save dialog and the workbook of the staging table. A cancelled
    // dialog leaves the staging table filled. Store errors escape (run it inside listui::guard).
    // `goodsCurrent`: the goods list already holds the whole table as it stands (nothing
    // changed since it was read, no search, no edit), so reading it again would give the
    // same rows; it is then left as it is.
    void exportGoods(QWidget* parent, store::Dataset& goods, store::Dataset& staged,
                     staging::List list, store::Dataset* alsoReload = nullptr,
                     bool goodsCurrent = false);
    // The sales details window's export: its list as it stands (a search
    // result too), from its first record; the list is left on its last.
    void exportList(QWidget* parent, store::Dataset& list);

    // The save dialog: the chosen name, or empty when cancelled.
    QString chooseFile(QWidget* parent);

    // Writes `rows` to the chosen name with ".xls" appended and says
    // "成功导出全部数据!". An export that takes a while shows its progress
    // and can be cancelled (no message then); a failure shows the error box.
    // Returns whether the workbook was written.
    bool write(QWidget* parent, const store::Dataset& rows, const QString& chosen);

    // How long an export runs before its progress shows (half a second;
    // tests show it at once).
    static void setProgressDelay(int milliseconds);

private:
    listui::FileChoice m_dialog;
};

}  // namespace reports
