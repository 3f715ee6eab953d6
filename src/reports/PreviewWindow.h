#pragma once

#include <QAbstractScrollArea>
#include <QDialog>

class QAction;
class QLabel;
class QSpinBox;

namespace reports {

class PagedDocument;

// The page area of the preview: one page at a time, painted on demand at the
// zoom of the moment; only what is in view is ever drawn.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Fit { WholePage, Width, None };

    PageView(const PagedDocument& document, QWidget* parent = nullptr);

    int page() const { return m_page; }
    void setPage(int page);
    double zoom() const;  // screen pixels per paper pixel at 96 dpi
    Fit fit() const { return m_fit; }
    void setFit(Fit fit);
    void zoomBy(double factor);

signals:
    void pageChanged(int page);
    void pagePainted(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSizeF pagePixels() const;
    void updateScrollBars();

    const PagedDocument& m_document;
    int m_page = 0;
    Fit m_fit = Fit::WholePage;
    double m_zoom = 1.0;  // when m_fit is None
};

// The print preview "打印预览 - <title>": opens maximized on page 1, zoomed to
// a whole page, and offers zoom, page navigation, printing and PDF export.
// A window of the program, so closing it reloads the list it came from.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    PreviewWindow(const PagedDocument& document, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    PageView* pageView() const { return m_view; }

public slots:
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void printReport();  // the system print dialog, then the pages
    void exportPdf();    // a save dialog, then the file
    // Writes the whole report to `path`, with a progress dialog that can
    // cancel; errors go to the error box. True when the file was written.
    bool exportPdfTo(const QString& path);

private:
    void showPage(int page);

    const PagedDocument& m_document;
    PageView* m_view;
    QSpinBox* m_pageNumber;
    QLabel* m_pageCount;
    QAction* m_firstAction;
    QAction* m_previousAction;
    QAction* m_nextAction;
    QAction* m_lastAction;
};

}  // namespace reports
