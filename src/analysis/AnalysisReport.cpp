/*
 * Lays out and paints the printed 经营分析 pages from an AnalysisSheet. The constructor cuts the
 * sheet's lists into Slices and groups them into pages that follow an empty first page. A Slice is
 * a run of rows with its header row and, on its first page, its title. paintPage draws page 0 with
 * paintFirst (company header, figures table, trend bars, rankings) and each later page slice by
 * slice, then adds the footer. Positions are millimetres from the top-left margin, which units()
 * turns into painter units; table() draws the grid that both parts share and returns where it
 * ends.
 */
#include "AnalysisReport.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "ReportDocument.h"

namespace analysis {
namespace {

// As the printed reports: tenths of a point, 13 mm and 15 mm margins.
constexpr double kLeftMm = 13.0, kTopMm = 15.0;
// The printable area in millimetres. The lists paginate against kHeightMm, and the footer at
// kFooterMm lies below it.
constexpr double kWidthMm = 271.0, kHeightMm = 180.0;
constexpr double kRowMm = 6.0;
constexpr double kListTopMm = 0.0;
constexpr double kFooterMm = 184.0;

// Every position in this file passes through here, so the layout stays in millimetres whatever
// kUnitsPerMm is.
double units(double mm) {
    return mm * reports::ReportDocument::kUnitsPerMm;
}

QRectF box(double x, double y, double w, double h) {
    return {units(x), units(y), units(w), units(h)};
}

// The size is set in pixels as points times ten, in line with the tenths of a point above. Hinting
// is off, so measured widths follow the outlines.
QFont face(int points, bool bold = false) {
    QFont f;
    f.setFamilies(reports::printedSongFaces());
    f.setPixelSize(points * 10);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// A text in its cell, 1 mm inside; a name too long ends in "…", a figure
// too long is drawn smaller (a cut figure would be a wrong one).
void cell(QPainter& p, const QRectF& r, const QString& text, bool number, const QFont& font) {
    if (text.isEmpty()) return;
    const QRectF inner = r.adjusted(units(1), 0, -units(1), 0);
    QFont f = font;
    QFontMetricsF m(f);
    QString shown = text;
    // Example: a figure 50 units wide in a 40-unit cell at size 100 is drawn at 100 × 40 / 50 =
    // 80. The 60 floor (6 pt) means a very long figure can still overrun.
    if (m.horizontalAdvance(text) > inner.width()) {
        if (number) {
            f.setPixelSize(std::max(60, int(f.pixelSize() * inner.width() /
                                            m.horizontalAdvance(text))));
        } else {
            shown = m.elidedText(text, Qt::ElideRight, inner.width());
        }
    }
    p.setFont(f);
    p.drawText(inner, (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, shown);
}

// A table with a header row: its column names bold on grey, then the rows.
double table(QPainter& p, double x, double y, const AnalysisSheet::Table& t, int first, int rows) {
    const QFont caption = face(10, true), detail = face(10);
    double cx = x;
    p.setBrush(QColor(0xEE, 0xEE, 0xEE));
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        const QRectF r = box(cx, y, t.widthsMm[c], kRowMm);
        p.drawRect(r);
        p.setFont(caption);
        p.drawText(r, Qt::AlignCenter, t.columns[qsizetype(c)]);
        cx += t.widthsMm[c];
    }
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < rows; ++i) {
        const QStringList& row = t.rows[std::size_t(first + i)];
        cx = x;
        const double top = y + kRowMm * (i + 1);
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            const QRectF r = box(cx, top, t.widthsMm[c], kRowMm);
            p.drawRect(r);
            // A row shorter than the columns yields an empty text for the missing cells, which
            // cell() skips.
            cell(p, r, row.value(qsizetype(c)), t.numbers[c], detail);
            cx += t.widthsMm[c];
        }
    }
    // Example: 6 data rows starting at y = 29 end at 29 + 6 × 7 = 71.
    return y + kRowMm * (rows + 1);
}

}  // namespace

// Slices are placed top-down with y in mm. The title takes 8 mm, the header row 6 mm, each row 6
// mm, and 6 mm separates one slice from the next.
AnalysisReport::AnalysisReport(AnalysisSheet sheet) : m_sheet(std::move(sheet)) {
    m_pages.emplace_back();  // the first page: figures, trend, rankings
    // The lists flow on from the second page: a list's title with at least
    // one row, a header row on each page it spans.
    std::vector<Slice> page;
    double y = kListTopMm;
    const auto newPage = [&] {
        m_pages.push_back(std::move(page));
        page.clear();
        y = kListTopMm;
    };
    for (int l = 0; l < int(m_sheet.lists.size()); ++l) {
        const auto& list = m_sheet.lists[std::size_t(l)];
        int row = 0;
        bool title = true;
        // A do-while, so a list with no rows still prints its title and header once.
        do {
            const double head = (title ? 8.0 : 0.0) + kRowMm;  // title, column names
            // Moves on when the header plus one row would pass 180 mm, unless the page is still
            // empty. This keeps fit at 1 or more, so each pass takes at least one row.
            if (y + head + kRowMm > kHeightMm && !page.empty()) newPage();
            // Examples: a list starting a page with its title fits int((180 − 0 − 14) / 6) = 27
            // rows, and a continuation fits int(174 / 6) = 29. A second list at y = 80 fits int(86
            // / 6) = 14.
            const int fit = int((kHeightMm - y - head) / kRowMm);
            const int rows = std::min(fit, int(list.rows.size()) - row);
            page.push_back({l, row, rows, title, y});
            y += head + kRowMm * rows + 6.0;
            row += rows;
            title = false;
            // Rows left over go on a new page, where the loop repeats without the title.
            if (row < int(list.rows.size())) newPage();
        } while (row < int(list.rows.size()));
    }
    // The last page is added only if something is on it.
    if (!page.empty()) m_pages.push_back(std::move(page));
}

void AnalysisReport::paintPage(QPainter& p, int page) const {
    // Page numbers out of range draw nothing. save/restore hands the caller's painter back
    // unchanged.
    if (page < 0 || page >= pageCount()) return;
    p.save();
    // From here on, (0, 0) is the top-left margin corner.
    p.translate(units(kLeftMm), units(kTopMm));
    p.setPen(QPen(Qt::black, 5.0));
    p.setRenderHint(QPainter::Antialiasing, false);
    if (page == 0)
        paintFirst(p);
    else
        for (const Slice& s : m_pages[std::size_t(page)]) paintSlice(p, s);
    p.setFont(face(10));
    p.drawText(box(0, kFooterMm, kWidthMm, 5), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("第 %1 页，共 %2 页").arg(page + 1).arg(pageCount()));
    p.restore();
}

void AnalysisReport::paintFirst(QPainter& p) const {
    const books::CompanyRecord& c = m_sheet.company;
    // The company header as the printed reports have it.
    const auto at = [&](const QFont& f, double x, double y, const QString& s) {
        p.setFont(f);
        // The y given is the text's top. Adding the ascent turns it into the baseline that
        // drawText(QPointF) expects.
        p.drawText(QPointF(units(x), units(y) + QFontMetricsF(f).ascent()), s);
    };
    at(face(18, true), 2.1, 0.0, c.name);
    at(face(11), 3.4, 7.4, c.website);
    at(face(12, true), 2.1, 15.3, QStringLiteral("公司地址："));
    at(face(12, true), 23.3, 15.3, c.address);
    at(face(26, true), 114.3, 4.2, QStringLiteral("经营分析"));
    at(face(12, true), 205.3, 15.3, QStringLiteral("联系电话："));
    at(face(12, true), 228.6, 15.3, c.telephone);
    at(face(10), 2.1, 23.0,
       QStringLiteral("本期：%1    上期：%2    日期无法识别：%3    打印日期：%4")
           .arg(m_sheet.days, m_sheet.previousDays, m_sheet.undated, m_sheet.printDate));

    // The figures beside the period before.
    AnalysisSheet::Table figures{QString(),
                                 {QStringLiteral("指标"), QStringLiteral("本期"),
                                  QStringLiteral("上期"), QStringLiteral("变化")},
                                 {},
                                 {30, 42, 42, 24},
                                 {false, true, true, true}};
    for (const auto& f : m_sheet.figures) figures.rows.push_back({f.name, f.now, f.before, f.change});
    figures.rows.push_back({QStringLiteral("销售利润（累计）"), m_sheet.profit, QString(), QString()});
    // Example: five figures plus the profit row end at 29 + 6 × 7 = 71 mm.
    const double figuresBottom = table(p, 0, 29, figures, 0, int(figures.rows.size()));

    // The trend as bars, vector like the rest.
    const QRectF chart = box(146, 29, kWidthMm - 146, figuresBottom - 29);
    p.setFont(face(11, true));
    p.drawText(QRectF(chart.left(), chart.top(), chart.width(), units(5)), Qt::AlignCenter,
               m_sheet.trendTitle);
    const QRectF plot = chart.adjusted(units(22), units(6), -units(2), -units(6));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    // most and least start at 0, so zero always lies inside the scale. When every value is 0, span
    // becomes 1 and the division stays defined.
    double most = 0, least = 0;
    for (double v : m_sheet.trendValues) {
        most = std::max(most, v);
        least = std::min(least, v);
    }
    const double span = most - least > 0 ? most - least : 1;
    // Example: least −50 and most 150 give span 200, which puts the zero line a quarter of the way
    // up the plot.
    const double zero = plot.bottom() - plot.height() * (0 - least) / span;
    p.setFont(face(8));
    p.drawText(QRectF(chart.left(), plot.top() - units(2), units(21), units(4)),
               Qt::AlignRight | Qt::AlignVCenter, m_sheet.figures.empty() ? QString()
                                                  : QString::number(most, 'f', most < 100 ? 2 : 0));
    p.drawText(QRectF(chart.left(), zero - units(2), units(21), units(4)),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    const int n = int(m_sheet.trendValues.size());
    if (n > 0) {
        const double step = plot.width() / n;
        p.setBrush(QColor(0xF0, 0x92, 0x2B));
        for (int i = 0; i < n; ++i) {
            const double v = m_sheet.trendValues[std::size_t(i)];
            const double top = plot.bottom() - plot.height() * (v - least) / span;
            // Each bar is 70% of its column, inset by 15%. It runs from the zero line to its
            // value, so a negative value points downward.
            p.drawRect(QRectF(plot.left() + step * (i + 0.15), std::min(top, zero), step * 0.7,
                              std::abs(zero - top)));
        }
        p.setBrush(Qt::NoBrush);
        // The first and last columns named, and some between.
        const int every = std::max(1, (n + 5) / 6);
        for (int i = 0; i < n; i += every)
            p.drawText(QRectF(plot.left() + step * i - units(8), plot.bottom() + units(0.5),
                              step + units(16), units(4)),
                       Qt::AlignCenter, m_sheet.trendLabels.value(i));
    }

    // The rankings side by side.
    double x = 0;
    const double top = figuresBottom + 6;
    for (const auto& t : m_sheet.rankings) {
        p.setFont(face(11, true));
        p.drawText(box(x, top, 66, 6), Qt::AlignLeft | Qt::AlignVCenter, t.title);
        table(p, x, top + 6, t, 0, std::min<int>(int(t.rows.size()), 10));
        // The next table starts after this one's columns plus 2 mm. Four 66 mm rankings end at 3 ×
        // 68 + 66 = 270 mm, inside the 271 mm width.
        for (double w : t.widthsMm) x += w;
        x += 2;
    }
}

void AnalysisReport::paintSlice(QPainter& p, const Slice& s) const {
    const auto& list = m_sheet.lists[std::size_t(s.list)];
    double y = s.topMm;
    if (s.title) {
        p.setFont(face(12, true));
        p.drawText(box(0, y, kWidthMm, 7), Qt::AlignLeft | Qt::AlignVCenter, list.title);
        // The same 8 mm the constructor reserved for a title, so rows land where pagination
        // counted them.
        y += 8;
    }
    table(p, 0, y, list, s.firstRow, s.rows);
}

}  // namespace analysis
