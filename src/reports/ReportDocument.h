#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "CompanyRecord.h"
#include "PagedDocument.h"
#include "ReportDescription.h"

class QPainter;

namespace store {
class Dataset;
}

namespace reports {

// What the prepare step fills in, and the company header.
struct ReportLabels {
    books::CompanyRecord company;
    QString printDate;
    QStringList totals;  // one text per totalled column, in column order
};

// One report over the rows of an open dataset, laid out on A4 landscape
// pages. Band heights are fixed, so which rows a page holds is arithmetic:
// painting one page never lays out another, and the page count follows from
// the row count. The same paintPage() serves the preview, printers and PDF.
class ReportDocument : public PagedDocument {
public:
    // Painters draw in tenths of a point from the paper's top left corner.
    static constexpr double kUnitsPerInch = 720.0;
    static constexpr double kUnitsPerMm = kUnitsPerInch / 25.4;
    static constexpr double kPaperWidthMm = 297.0;
    static constexpr double kPaperHeightMm = 210.0;

    // The dataset must stay open and unchanged while the document lives.
    ReportDocument(const ReportDescription& description, const store::Dataset& rows,
                   ReportLabels labels);

    const ReportDescription& description() const { return m_description; }
    QString title() const override { return m_description.title; }
    const ReportLabels& labels() const { return m_labels; }
    int rowCount() const { return m_rowCount; }
    int pageCount() const override { return m_pageCount; }

    // The rows a page holds, and whether the title and the summary are on it.
    struct PageContent {
        int firstRow = 0;
        int rows = 0;
        bool title = false;
        bool summary = false;
        int summaryTop = 0;  // tenths of a millimetre below the top margin
    };
    PageContent pageContent(int page) const;

    // Paints page `page` (0-based). The painter's unit is a tenth of a point
    // (scale a device of D dots per inch by D / kUnitsPerInch).
    void paintPage(QPainter& painter, int page) const override;

    // A cell as printed: text as stored, numbers in the report's format,
    // null empty.
    QString cellText(int row, int column) const;

    // The paper in the painter's units.
    static QSizeF paperSize() {
        return {kPaperWidthMm * kUnitsPerMm, kPaperHeightMm * kUnitsPerMm};
    }

private:
    enum FontRole { Detail, Website, Caption, Strong, CompanyName, Title, FontRoles };

    void text(QPainter& painter, FontRole role, double xMm, double yMm, const QString& s) const;
    void centred(QPainter& painter, FontRole role, double xMm, double widthMm, double yMm,
                 const QString& s) const;
    void fitted(QPainter& painter, const ReportColumn& column, double yMm, const QString& s,
                bool whole, bool number) const;
    void rowRectangles(QPainter& painter, double topMm) const;
    void paintTitle(QPainter& painter) const;
    void paintRow(QPainter& painter, int row, double topMm) const;
    void paintSummary(QPainter& painter, double topMm) const;

    const ReportDescription& m_description;
    const store::Dataset& m_rows;
    ReportLabels m_labels;
    int m_rowCount = 0;
    int m_pageCount = 1;
    int m_rowPages = 1;
    bool m_summaryAlone = false;  // the summary did not fit below the last row
    int m_lastRowsBottom = 0;

    struct Cell {
        int column = -1;  // of the dataset
        bool number = false;
        bool whole = false;  // a number or a code: never cut
    };
    std::vector<Cell> m_cells;
    std::array<QFont, FontRoles> m_fonts;
    std::array<double, FontRoles> m_ascents{};
    // The widest character of the detail font: texts shorter than their
    // cell by this measure need no measuring.
    double m_widestDetailChar = 0;
};

// The faces that print "宋体", best first; fontconfig alone would give it a
// Latin face.
QStringList printedSongFaces();

// Whether the first of those faces is installed. The others store some
// characters of a PDF's text as radicals (⾏ for 行): the page shows 行, but
// a search or a copy of the report does not find it.
bool reportFontInstalled();

// What the user is told, once, when that face is missing.
QString missingReportFontNote();
QString missingReportFontNoteEnglish();

}  // namespace reports
