#pragma once

#include <QString>

class QPainter;

namespace reports {

// What the preview, a printer and a PDF file show: A4 landscape pages, each
// painted in tenths of a point from the paper's top left corner.
class PagedDocument {
public:
    virtual ~PagedDocument() = default;
    // The name of the print job and of the PDF file offered.
    virtual QString title() const = 0;
    virtual int pageCount() const = 0;
    // Paints page `page` (0-based).
    virtual void paintPage(QPainter& painter, int page) const = 0;
};

}  // namespace reports
