#pragma once

#include <QSizeF>
#include <QString>

#include "BasketRules.h"
#include "CompanyRecord.h"
#include "PagedDocument.h"
#include "StoredBasket.h"

class QImage;
class QPrinter;

namespace counter {

// The slip a receipt printer gives the customer: one page of the report
// painter on a roll 58 or 80 mm wide, as long as its lines need. Painted in
// the reports' units (720 per inch) from the paper's top left corner.
class Receipt : public reports::PagedDocument {
public:
    Receipt(const StoredBasket& basket, const books::CompanyRecord& company, int paperWidthMm);

    QString title() const override;
    int pageCount() const override { return 1; }
    void paintPage(QPainter& painter, int page) const override;

    // The paper: the roll's width, the slip's length.
    QSizeF paperMillimetres() const;
    // The slip as a picture at `dotsPerInch`, for the preview.
    QImage picture(double dotsPerInch) const;

private:
    // Every line of the slip, from the top; a line's text and whether it
    // spans the paper (true) or is split into name and figures.
    struct Row {
        QString left, right;
        bool bold = false;
        bool rule = false;
    };
    QList<Row> rows() const;

    StoredBasket m_basket;
    books::CompanyRecord m_company;
    int m_widthMm;
};

// Prints the slip on the CUPS queue `printer` (the system's default when
// empty). Throws reports::OutputError when the queue is not there or
// refuses the job; the basket is stored whatever becomes of the slip.
void printReceipt(const Receipt& receipt, const QString& printer);
// The same on a printer set up already (a queue, or a PDF file), the paper
// set to the slip's.
void printReceipt(const Receipt& receipt, QPrinter& printer);

}  // namespace counter
