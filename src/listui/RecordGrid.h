#pragma once

#include <QList>
#include <QTableView>
#include <memory>
#include <utility>
#include <vector>

#include "ColumnSpec.h"
#include "Dataset.h"

namespace listui {

class CellImages;
class DatasetModel;
class GridFooter;
class RowDelegate;
class IndicatorHeader;
class TwoLevelHeader;

// The ledger grid of the list windows: a QTableView over a dataset, with
// two-level titles, a footer row of sums, alternating row colours, an
// indicator column, whole-row multiple selection and Ctrl+Delete. Rows are
// never edited or added here. The dataset's current row follows the grid's
// and the other way round; the selection empties whenever the dataset
// reloads.
class RecordGrid : public QTableView {
    Q_OBJECT
public:
    RecordGrid(store::Dataset& dataset, QList<ColumnSpec> columns, QWidget* parent = nullptr);
    ~RecordGrid() override;

    store::Dataset& dataset() const { return m_dataset; }
    const QList<ColumnSpec>& columns() const { return m_columns; }
    DatasetModel* datasetModel() const { return m_model; }
    TwoLevelHeader* titleHeader() const { return m_header; }
    IndicatorHeader* indicatorHeader() const { return m_indicator; }
    GridFooter* footer() const { return m_footer; }

    // The remembered rows of the selection, in list order.
    QList<store::Dataset::Bookmark> selectedBookmarks() const;
    // The selected rows' 0-based positions, in list order.
    QList<int> selectedRowIndexes() const;
    // Replaces the selection by these rows (those still in the list).
    void selectBookmarks(const QList<store::Dataset::Bookmark>& bookmarks);

    // Deletes the selected rows in one transaction, each by its key taken
    // before the first is deleted, with drawing suspended and a progress
    // dialog after half a second. While it runs no window takes input but
    // the dialog; its 取消, Esc or close button stop it, and then none is
    // deleted (which is said). Throws store::Error when the file refuses a
    // row; then none is deleted either.
    void deleteSelected();
    // How long deleteSelected() works before its progress dialog shows.
    static void setDeleteProgressDelay(int milliseconds);
    // The grid's own Ctrl+Delete: asks "Delete record?" (at most one row
    // selected) or "Delete all selected records?" and on OK deletes the
    // selected rows, or the current row when none is selected.
    void deleteWithConfirmation();

    // The footer's text under a column ("合计", a sum, or empty).
    QString footerText(int column) const;

    // Cells painted again as they were are copied from images of their last
    // painting (on by default). Off, the style draws every cell each time
    // and the images kept stay for when it is on again.
    void setCellImagesKept(bool kept);
    const CellImages& cellImages() const { return *m_cellImages; }
    void forgetCellImages();

    // A cell changed since the grid was last painted.
    bool isJustWritten(const QModelIndex& index) const;

    // Typing letters does not jump between rows here.
    void keyboardSearch(const QString&) override {}

signals:
    // A double click on a row (after it became current).
    void rowDoubleClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void updateGeometries() override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void hideEvent(QHideEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followDataset(int index);
    // As a reset leaves the grid, without one: nothing selected, the
    // dataset's row current in the first column, in view.
    void showFromTheTop();
    void followGrid(const QModelIndex& current);

    store::Dataset& m_dataset;
    QList<ColumnSpec> m_columns;
    std::unique_ptr<CellImages> m_cellImages;
    DatasetModel* m_model = nullptr;
    RowDelegate* m_delegate = nullptr;
    TwoLevelHeader* m_header = nullptr;
    IndicatorHeader* m_indicator = nullptr;
    GridFooter* m_footer = nullptr;
    QWidget* m_corner = nullptr;  // QTableView's corner button, drawn blank
    std::vector<std::pair<QModelIndex, QModelIndex>> m_justWritten;  // cells of one row each
    bool m_followingDataset = false;
    bool m_inGeometries = false;
};

}  // namespace listui
