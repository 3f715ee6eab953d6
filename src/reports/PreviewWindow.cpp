/*
 * Previews a PagedDocument page by page and sends it to a printer or a PDF file. PageView is a
 * scroll area that paints one page. It scales the document's units to 96-dpi pixels times a zoom,
 * which is either fixed or recomputed from the viewport to fit the whole page or its width.
 * Scrolling the wheel past a page's edge, or pressing the page keys, turns pages. PreviewWindow
 * builds the toolbar around the view and keeps the spin box and the navigation actions in step
 * through pageChanged. Printing and PDF export run inside listui::guard, with a Progress helper
 * that gates input while pages are painted.
 */
#include "PreviewWindow.h"

#include <QAction>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ActivationTracker.h"
#include "InputGate.h"
#include "Messages.h"
#include "ReportDocument.h"
#include "ReportOutput.h"
#include "SteadyProgress.h"

namespace reports {
namespace {

constexpr int kGap = 12;  // pixels of grey round the page
// Each step multiplies or divides the zoom by 1.25, so two steps in from 1.0 give 1.5625.
constexpr double kZoomStep = 1.25;
// kMinZoom and kMaxZoom bound zoomBy. The fit modes apply only the lower bound.
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;

// Page output with a progress dialog that appears when it takes a while.
class Progress {
public:
    Progress(QWidget* parent, const QString& what, int total)
        : m_dialog(parent, what, QStringLiteral("取消")), m_gate(&m_dialog), m_what(what) {
        m_dialog.setWindowTitle(QStringLiteral("提示"));
        m_dialog.setRange(0, total);
        // Jobs shorter than half a second never show the dialog.
        m_dialog.setMinimumDuration(500);
    }
    PageProgress callback() {
        // The callback returns false once 取消 was asked for.
        return [this](int done, int total) {
            m_dialog.setLabelText(
                QStringLiteral("%1：第 %2 页，共 %3 页").arg(m_what).arg(done).arg(total));
            m_dialog.setValue(done);
            return !m_dialog.cancelRequested();
        };
    }

private:
    // m_dialog is declared before m_gate, so the gate is built on a finished dialog and is
    // destroyed before it.
    listui::SteadyProgress m_dialog;
    // The pages are painted from the preview's document: nothing may close
    // the preview meanwhile.
    listui::InputGate m_gate;
    QString m_what;
};

}  // namespace

// ---------------------------------------------------------------- PageView

PageView::PageView(const PagedDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document) {
    setObjectName(QStringLiteral("PageView"));
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
}

double PageView::zoom() const {
    // The paper converted to pixels at 96 per inch. The room is the viewport less kGap on every
    // side; for example, a 1000-pixel-wide room over a 1250-pixel-wide page gives a width fit of
    // 0.8.
    const QSizeF paper = ReportDocument::paperSize() * (96.0 / ReportDocument::kUnitsPerInch);
    const QSize room = viewport()->size() - QSize(2 * kGap, 2 * kGap);
    switch (m_fit) {
        case Fit::WholePage:
            // Takes the smaller ratio, so both the width and the height of the page fit.
            return std::max(kMinZoom,
                            std::min(room.width() / paper.width(), room.height() / paper.height()));
        case Fit::Width:
            return std::max(kMinZoom, room.width() / paper.width());
        case Fit::None:
            break;
    }
    // Fit::None uses the stored zoom.
    return m_zoom;
}

QSizeF PageView::pagePixels() const {
    return ReportDocument::paperSize() * (96.0 / ReportDocument::kUnitsPerInch) * zoom();
}

void PageView::setFit(Fit fit) {
    // Leaving a fit mode keeps the zoom it last computed, so the page keeps its size.
    if (fit == Fit::None) m_zoom = zoom();
    m_fit = fit;
    updateScrollBars();
    viewport()->update();
}

void PageView::zoomBy(double factor) {
    // Starts from the effective zoom, so zooming out of a fit mode continues from the fitted size,
    // and then leaves fit mode.
    m_zoom = std::clamp(zoom() * factor, kMinZoom, kMaxZoom);
    m_fit = Fit::None;
    updateScrollBars();
    viewport()->update();
}

void PageView::setPage(int page) {
    // Requests outside the document settle on its first or last page. Asking for the page already
    // shown does nothing and emits nothing; this ends the loop back from the spin box.
    page = std::clamp(page, 0, m_document.pageCount() - 1);
    if (page == m_page) return;
    m_page = page;
    // A new page starts scrolled to its top.
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit pageChanged(page);
}

void PageView::updateScrollBars() {
    // Each range is the page plus its gaps, less the viewport, and never negative, so a page that
    // fits cannot scroll.
    const QSize page = pagePixels().toSize() + QSize(2 * kGap, 2 * kGap);
    const QSize room = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, page.width() - room.width()));
    horizontalScrollBar()->setPageStep(room.width());
    verticalScrollBar()->setRange(0, std::max(0, page.height() - room.height()));
    verticalScrollBar()->setPageStep(room.height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void PageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
    const QSizeF size = pagePixels();
    const QSize room = viewport()->size();
    // Centred while it fits, else where the scroll bars put it.
    const double left = size.width() + 2 * kGap <= room.width()
                            ? (room.width() - size.width()) / 2
                            : kGap - horizontalScrollBar()->value();
    const double top = size.height() + 2 * kGap <= room.height()
                           ? (room.height() - size.height()) / 2
                           : kGap - verticalScrollBar()->value();
    const QRectF paper(QPointF(left, top), size);
    painter.fillRect(paper.translated(3, 3), QColor(0x40, 0x40, 0x40));
    painter.fillRect(paper, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(paper);
    painter.translate(paper.topLeft());
    // Pixels per document unit: the page's pixel width over the paper's width in units. The page
    // is then painted in document units.
    const double scale = size.width() / ReportDocument::paperSize().width();
    painter.scale(scale, scale);
    m_document.paintPage(painter, m_page);
    painter.end();
    emit pagePainted(m_page);
}

void PageView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        zoomBy(event->angleDelta().y() > 0 ? kZoomStep : 1 / kZoomStep);
        return;
    }
    // Past the page's end the wheel turns the page.
    QScrollBar* bar = verticalScrollBar();
    const int delta = event->angleDelta().y();
    // A wheel turned down at the bottom of a page opens the next page at its top. A wheel turned
    // up at the top opens the previous page scrolled to its bottom, so reading continues upward.
    if (delta < 0 && bar->value() == bar->maximum() && m_page + 1 < m_document.pageCount()) {
        setPage(m_page + 1);
        return;
    }
    if (delta > 0 && bar->value() == bar->minimum() && m_page > 0) {
        setPage(m_page - 1);
        bar->setValue(bar->maximum());
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PageView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_PageDown:
            setPage(m_page + 1);
            return;
        case Qt::Key_PageUp:
            setPage(m_page - 1);
            return;
        case Qt::Key_Home:
            // Ctrl+Home and Ctrl+End jump to the first or last page; plain Home and End fall
            // through to the scroll area.
            if (event->modifiers() & Qt::ControlModifier) return setPage(0);
            break;
        case Qt::Key_End:
            if (event->modifiers() & Qt::ControlModifier)
                return setPage(m_document.pageCount() - 1);
            break;
        default:
            break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// ---------------------------------------------------------------- PreviewWindow

PreviewWindow::PreviewWindow(const PagedDocument& document, QWidget* parent)
    : QDialog(parent), m_document(document) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("打印预览 - ") + document.title());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_view = new PageView(document, this);

    // Adds a text-only action with an optional shortcut and connects it to either a lambda or a
    // member slot.
    auto add = [&](const char* name, const char* text, auto slot, QKeySequence key = {}) {
        QAction* a = bar->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromUtf8(name));
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("fitPage", "整页", [this] { m_view->setFit(PageView::Fit::WholePage); });
    add("fitWidth", "页宽", [this] { m_view->setFit(PageView::Fit::Width); });
    add(
        "zoomIn", "放大", [this] { m_view->zoomBy(kZoomStep); }, QKeySequence::ZoomIn);
    add(
        "zoomOut", "缩小", [this] { m_view->zoomBy(1 / kZoomStep); }, QKeySequence::ZoomOut);
    bar->addSeparator();
    m_firstAction = add("firstPage", "首页", &PreviewWindow::firstPage);
    m_previousAction = add("previousPage", "上一页", &PreviewWindow::previousPage);
    m_pageNumber = new QSpinBox(bar);
    m_pageNumber->setObjectName(QStringLiteral("pageNumber"));
    // The spin box counts from 1, and the valueChanged handler turns its value back into a 0-based
    // page. With keyboard tracking off, a typed number takes effect only when it is committed.
    m_pageNumber->setRange(1, document.pageCount());
    m_pageNumber->setKeyboardTracking(false);
    m_pageNumber->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pageNumber->setMinimumWidth(70);
    bar->addWidget(m_pageNumber);
    m_pageCount = new QLabel(QStringLiteral(" / %1 ").arg(document.pageCount()), bar);
    m_pageCount->setObjectName(QStringLiteral("pageCount"));
    bar->addWidget(m_pageCount);
    m_nextAction = add("nextPage", "下一页", &PreviewWindow::nextPage);
    m_lastAction = add("lastPage", "末页", &PreviewWindow::lastPage);
    bar->addSeparator();
    add("print", "打印", &PreviewWindow::printReport, QKeySequence::Print);
    add("exportPdf", "导出PDF", &PreviewWindow::exportPdf);
    bar->addSeparator();
    add("closePreview", "关闭", &QDialog::reject);

    connect(m_pageNumber, &QSpinBox::valueChanged, this, [this](int n) { showPage(n - 1); });
    // Also runs for pages changed by the wheel or keys. Its setValue call feeds back through
    // showPage and stops there, because setPage ignores the page already shown.
    connect(m_view, &PageView::pageChanged, this, [this](int page) {
        m_pageNumber->setValue(page + 1);
        m_firstAction->setEnabled(page > 0);
        m_previousAction->setEnabled(page > 0);
        m_nextAction->setEnabled(page + 1 < m_document.pageCount());
        m_lastAction->setEnabled(page + 1 < m_document.pageCount());
    });
    // The view starts on page 0, so only the forward actions can be on.
    m_firstAction->setEnabled(false);
    m_previousAction->setEnabled(false);
    m_nextAction->setEnabled(document.pageCount() > 1);
    m_lastAction->setEnabled(document.pageCount() > 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    resize(900, 640);
    m_view->setFocus();

    // Registered here and unregistered in the destructor, for as long as the window lives.
    listui::ActivationTracker::instance().registerWindow(this);
}

PreviewWindow::~PreviewWindow() {
    listui::ActivationTracker::instance().unregisterWindow(this);
}

void PreviewWindow::showPage(int page) {
    m_view->setPage(page);
}

void PreviewWindow::firstPage() {
    showPage(0);
}
void PreviewWindow::previousPage() {
    showPage(m_view->page() - 1);
}
void PreviewWindow::nextPage() {
    showPage(m_view->page() + 1);
}
void PreviewWindow::lastPage() {
    showPage(m_document.pageCount() - 1);
}

void PreviewWindow::printReport() {
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer);
    printer.setDocName(m_document.title());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, m_document.pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    if (dialog.exec() != QDialog::Accepted) return;
    // Prints every page by default. A page range from the dialog counts from 1 (pages 2 to 4 give
    // first 1 and last 3, a total of 3), and CurrentPage means the view's page.
    int first = 0, last = m_document.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage() - 1;
        last = printer.toPage() - 1;
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        first = last = m_view->page();
    }
    // The Progress lives inside the lambda, so its dialog and gate are gone before listui::guard
    // handles anything that was thrown.
    listui::guard(this, [&] {
        Progress progress(this, QStringLiteral("正在打印"), last - first + 1);
        printPages(m_document, printer, first, last, progress.callback());
    });
}

void PreviewWindow::exportPdf() {
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出PDF"),
                                                m_document.title() + QStringLiteral(".pdf"),
                                                QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty()) return;
    // Adds the extension only when it is missing, checked case-insensitively, so "Report.PDF"
    // stays as it is.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    exportPdfTo(path);
}

bool PreviewWindow::exportPdfTo(const QString& path) {
    bool written = false;
    listui::guard(this, [&] {
        Progress progress(this, QStringLiteral("正在导出PDF"), m_document.pageCount());
        // written stays false when guard catches an error.
        written = writePdf(m_document, path, progress.callback());
    });
    return written;
}

}  // namespace reports
