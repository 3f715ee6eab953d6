#include "RecordGrid.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "CellImages.h"
#include "DatasetModel.h"
#include "GridFooter.h"
#include "GridLook.h"
#include "IndicatorHeader.h"
#include "InputGate.h"
#include "Messages.h"
#include "SteadyProgress.h"
#include "TwoLevelHeader.h"

namespace listui {

// Paints the current row across all columns, lighter than a selected row,
// and leaves out the focus frame of the current cell. A cell painted again
// as it was is copied from the grid's cell images.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(RecordGrid* view, CellImages& images)
        : QStyledItemDelegate(view), m_view(view), m_images(images) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        setLook(&cell, index);
        QStyle* style = m_view->style();
        // A value just written (a sale's figures) is likely to change again
        // before it is painted again: it is drawn in place, not kept.
        if (!m_keeping || m_view->isJustWritten(index) || !CellImages::canKeep(*painter, cell)) {
            fitText(&cell);
            style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, m_view);
            return;
        }
        if (const QImage* kept = m_images.find(cell)) {
            painter->drawImage(cell.rect.topLeft(), *kept);
            return;
        }
        // Drawn at the same whole-pixel offsets as in place, onto the same
        // opaque background: the same pixels.
        QImage image(cell.rect.size(), QImage::Format_RGB32);
        {
            QStyleOptionViewItem here = cell;
            here.rect.moveTo(0, 0);
            fitText(&here);
            QPainter p(&image);
            p.setRenderHints(painter->renderHints());
            p.setFont(painter->font());
            style->drawControl(QStyle::CE_ItemViewItem, &here, &p, m_view);
        }
        painter->drawImage(cell.rect.topLeft(), image);
        m_images.keep(cell, image);
    }

    // A cell's text that does not fit shows whole as the cell's tooltip;
    // elsewhere the window's hint over the list.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip) {
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!look::fitsCell(option.fontMetrics, text, textWidth(option))) {
                QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

    // Off, every cell is drawn by the style each time; the images stay.
    void setKeeping(bool keeping) { m_keeping = keeping; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        setLook(option, index);
        fitText(option);
    }

private:
    // All of a cell's look that does not need its text measured.
    void setLook(QStyleOptionViewItem* option, const QModelIndex& index) const {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
        if (!(option->state & QStyle::State_Selected) &&
            index.row() == m_view->currentIndex().row())
            option->backgroundBrush = look::currentRow();
        // A number cut at both ends reads as another number: one that does
        // not fit ends in a visible "…" instead.
        if (index.data(DatasetModel::HoldsNumberRole).toBool())
            option->textElideMode = Qt::ElideRight;
    }

    // A centred text cut at both ends hides its beginning (a goods code
    // would read as another code): one that does not fit starts at the
    // left edge.
    void fitText(QStyleOptionViewItem* option) const {
        if (option->textElideMode == Qt::ElideRight) return;
        if (!look::fitsCell(option->fontMetrics, option->text, textWidth(*option)))
            option->displayAlignment =
                (option->displayAlignment & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
    }

    // The width the style leaves a cell's text.
    int textWidth(const QStyleOptionViewItem& option) const {
        const QStyle* style = m_view->style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1;
        return option.rect.width() - 2 * margin;
    }

    RecordGrid* m_view;
    CellImages& m_images;
    bool m_keeping = true;
};

namespace {

// Drawing stays off while a run of rows is deleted, and comes back on
// however the run ends.
class UpdatesSuspended {
public:
    explicit UpdatesSuspended(QWidget* w) : m_w(w), m_was(w->updatesEnabled()) {
        m_w->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { m_w->setUpdatesEnabled(m_was); }

private:
    QWidget* m_w;
    bool m_was;
};

}  // namespace

RecordGrid::RecordGrid(store::Dataset& dataset, QList<ColumnSpec> columns, QWidget* parent)
    : QTableView(parent),
      m_dataset(dataset),
      m_columns(std::move(columns)),
      m_cellImages(std::make_unique<CellImages>()) {
    setFont(look::gridFont());
    m_header = new TwoLevelHeader(this);
    setHorizontalHeader(m_header);
    m_indicator = new IndicatorHeader(this);
    setVerticalHeader(m_indicator);
    m_model = new DatasetModel(m_dataset, m_columns, this);
    setModel(m_model);
    m_delegate = new RowDelegate(this, *m_cellImages);
    setItemDelegate(m_delegate);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setAcceptDrops(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setAlternatingRowColors(false);  // the model colours rows by record number
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setCornerButtonEnabled(false);

    for (int i = 0; i < m_columns.size(); ++i) setColumnWidth(i, m_columns[i].width);

    m_footer = new GridFooter(*m_header, *m_model, this);
    m_footer->setIndicatorWidth(look::kIndicatorWidth);

    m_corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner) m_corner->installEventFilter(this);

    connect(&m_dataset, &store::Dataset::currentChanged, this, &RecordGrid::followDataset);
    connect(m_model, &DatasetModel::rewound, this, &RecordGrid::showFromTheTop);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { followGrid(current); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
    connect(m_indicator, &QHeaderView::sectionDoubleClicked, this,
            [this] { emit rowDoubleClicked(); });

    if (m_dataset.isOpen()) followDataset(m_dataset.currentIndex());
}

RecordGrid::~RecordGrid() = default;

QList<int> RecordGrid::selectedRowIndexes() const {
    std::vector<int> rows;
    const int lastColumn = m_model->columnCount() - 1;
    for (const QItemSelectionRange& r : selectionModel()->selection()) {
        const bool wholeRows = r.left() == 0 && r.right() == lastColumn;
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (wholeRows || selectionModel()->isRowSelected(row)) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return QList<int>(rows.begin(), rows.end());
}

QList<store::Dataset::Bookmark> RecordGrid::selectedBookmarks() const {
    QList<store::Dataset::Bookmark> out;
    if (!m_dataset.isOpen()) return out;
    for (int row : selectedRowIndexes()) out << m_dataset.bookmarkAt(row);
    return out;
}

void RecordGrid::selectBookmarks(const QList<store::Dataset::Bookmark>& bookmarks) {
    QItemSelection selection;
    if (m_dataset.isOpen()) {
        const int lastColumn = m_model->columnCount() - 1;
        for (auto mark : bookmarks) {
            const int row = m_dataset.indexOf(mark);
            if (row >= 0) selection.select(m_model->index(row, 0), m_model->index(row, lastColumn));
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

namespace {

int& deleteProgressDelay() {
    static int milliseconds = 500;
    return milliseconds;
}

}  // namespace

void RecordGrid::setDeleteProgressDelay(int milliseconds) {
    deleteProgressDelay() = milliseconds;
}

void RecordGrid::deleteSelected() {
    if (!m_dataset.isOpen() || m_dataset.rowCount() == 0) return;
    // The rows are told by key from here on: nothing that moves rows can make
    // the delete take another one.
    const QList<store::Dataset::Bookmark> keys = selectedBookmarks();
    if (keys.isEmpty()) return;
    // Thousands of rows take a while: the user sees how far it is and may
    // stop it, which deletes nothing, since it is all or nothing.
    SteadyProgress progress(window(), QStringLiteral("正在删除选中的记录……"),
                            QStringLiteral("取消"));
    progress.setWindowTitle(QStringLiteral("提示"));
    progress.setRange(0, int(keys.size()));
    progress.setObjectName(QStringLiteral("DeleteProgress"));
    progress.setMinimumDuration(deleteProgressDelay());
    const InputGate gate(&progress);
    struct Stopped {};
    bool stopped = false;
    {
        UpdatesSuspended suspended(this);
        try {
            m_dataset.deleteKeys({keys.begin(), keys.end()}, [&progress](int done, int) {
                progress.setValue(done);
                if (progress.cancelRequested()) throw Stopped();
            });
        } catch (const Stopped&) {
            stopped = true;
        }
    }
    viewport()->update();
    m_footer->update();
    if (stopped) Messages::show(window(), QStringLiteral("已取消删除，没有删除任何记录。"));
}

void RecordGrid::deleteWithConfirmation() {
    guard(this, [this] {
        if (!m_dataset.isOpen() || m_dataset.rowCount() == 0) return;
        const int selected = int(selectedRowIndexes().size());
        const QString question = selected <= 1 ? QStringLiteral("Delete record?")
                                               : QStringLiteral("Delete all selected records?");
        if (!Messages::show(this, question, Messages::Buttons::OkCancel, Messages::Icon::Warning))
            return;
        if (selected > 0)
            deleteSelected();
        else if (m_dataset.currentIndex() >= 0)
            m_dataset.deleteCurrent();
    });
}

QString RecordGrid::footerText(int column) const {
    return m_model->footerText(column);
}

void RecordGrid::keyPressEvent(QKeyEvent* event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
        event->accept();
        deleteWithConfirmation();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Only the left button selects; a right click keeps the selection for the
// context menu's commands, and a click below the rows changes nothing.
void RecordGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void RecordGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void RecordGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    emit rowDoubleClicked();
}

// QTableView leaves no room under the rows, so the footer's row is reserved
// after it lays out, and the row header and the scroll range are fitted to
// the shorter viewport.
void RecordGrid::updateGeometries() {
    if (m_inGeometries) return;
    QScopedValueRollback<bool> busy(m_inGeometries, true);
    QTableView::updateGeometries();
    if (!m_footer) return;  // still being built

    QMargins margins = viewportMargins();
    if (margins.bottom() != look::kRowHeight) {
        margins.setBottom(look::kRowHeight);
        setViewportMargins(margins);
    }
    const QRect vg = viewport()->geometry();
    const int left = vg.left() - margins.left();
    m_indicator->setGeometry(left, vg.top(), margins.left(), vg.height());

    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(vg.height());
    bar->setSingleStep(look::kRowHeight);
    bar->setRange(0, qMax(0, m_indicator->length() - vg.height()));

    m_footer->setIndicatorWidth(margins.left());
    m_footer->setGeometry(left, vg.bottom() + 1, margins.left() + vg.width(), look::kRowHeight);
    m_footer->raise();

    // Room for the cells of three screenfuls: the rows in view, the first
    // rows (shown again whenever the list is read again) and those scrolled
    // past last.
    const qsizetype screen = qsizetype(vg.width()) * vg.height() * 4;
    m_cellImages->setRoom(std::max<qsizetype>(3 * screen, 1 << 20));
}

void RecordGrid::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
            m_cellImages->forget();
            break;
        default:
            break;
    }
    QTableView::changeEvent(event);
}

// A list window closed gives its images back; it is painted afresh when shown again.
void RecordGrid::hideEvent(QHideEvent* event) {
    m_cellImages->forget();
    QTableView::hideEvent(event);
}

void RecordGrid::forgetCellImages() {
    m_cellImages->forget();
}

void RecordGrid::setCellImagesKept(bool kept) {
    m_delegate->setKeeping(kept);
    viewport()->update();
}

void RecordGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                             const QList<int>& roles) {
    if (topLeft.row() == bottomRight.row()) m_justWritten.push_back({topLeft, bottomRight});
    QTableView::dataChanged(topLeft, bottomRight, roles);
}

bool RecordGrid::isJustWritten(const QModelIndex& index) const {
    for (const auto& [first, last] : m_justWritten)
        if (index.row() == first.row() && index.column() >= first.column() &&
            index.column() <= last.column())
            return true;
    return false;
}

void RecordGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    m_justWritten.clear();
}

void RecordGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    viewport()->update();  // the current row is painted across all columns
}

QItemSelectionModel::SelectionFlags RecordGrid::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
    // Following the dataset moves the current row without touching the selection.
    if (m_followingDataset) return QItemSelectionModel::NoUpdate;
    return QTableView::selectionCommand(index, event);
}

void RecordGrid::followDataset(int index) {
    if (m_model->isChanging()) return;  // the dataset reports its current row again when done
    const QModelIndex current = currentIndex();
    if (index < 0) {
        if (current.isValid()) {
            QScopedValueRollback<bool> following(m_followingDataset, true);
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        return;
    }
    if (current.isValid() && current.row() == index) return;
    if (index >= m_model->rowCount()) return;
    QScopedValueRollback<bool> following(m_followingDataset, true);
    // Also makes this row the anchor of a following Shift-click.
    setCurrentIndex(m_model->index(index, current.isValid() ? current.column() : 0));
}

void RecordGrid::showFromTheTop() {
    clearSelection();
    const int row = m_dataset.currentIndex();
    QScopedValueRollback<bool> following(m_followingDataset, true);
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex first = m_model->index(row, 0);
    setCurrentIndex(first);
    scrollTo(first);
}

void RecordGrid::followGrid(const QModelIndex& current) {
    if (m_followingDataset || m_model->isChanging() || !current.isValid() || !m_dataset.isOpen())
        return;
    if (current.row() != m_dataset.currentIndex()) m_dataset.moveTo(current.row());
}

bool RecordGrid::eventFilter(QObject* watched, QEvent* event) {
    // The blank corner over the indicator column, drawn like the titles.
    if (watched == m_corner && event->type() == QEvent::Paint) {
        QPainter p(m_corner);
        const QRect r = m_corner->rect();
        p.fillRect(r, look::face());
        p.setPen(look::line());
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.bottomRight());
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace listui
