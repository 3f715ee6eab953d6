#include "ReportDocument.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

#include "Dataset.h"
#include "NumberText.h"
#include "Schema.h"
#include "StoreError.h"

namespace reports {
namespace {

// The page in tenths of a millimetre: margins, bands, rows.
constexpr double kLeftMarginMm = 13.0;
constexpr double kTopMarginMm = 15.0;
constexpr int kUsable = 1800;  // 210 mm less the 15 mm margins
constexpr int kTitleBand = 336;
constexpr int kDetailBand = 61;
constexpr int kSummaryBand = 214;
constexpr int kFirstPageRows = (kUsable - kTitleBand) / kDetailBand;
constexpr int kPageRows = kUsable / kDetailBand;

constexpr double kRowRectangleMm = 6.6;
constexpr double kHeaderTopMm = 21.2;
constexpr double kColumnRowTopMm = 27.3;
constexpr double kPenUnits = 5.0;  // half a point
// A value starts 1 mm inside its rectangle and keeps clear of the border
// the next rectangle shares, 0.2 mm before this one's edge.
constexpr double kValueInsetMm = 1.0;
constexpr double kValueRoomMm = 1.5;
// A figure that does not fit is drawn smaller in half-point steps, down to
// six points, where paper still reads.
constexpr int kFigureStep = 5;
constexpr int kSmallestFigure = 60;

double units(double mm) {
    return mm * ReportDocument::kUnitsPerMm;
}

QRectF rectangle(double xMm, double yMm, double widthMm, double heightMm) {
    return {units(xMm), units(yMm), units(widthMm), units(heightMm)};
}

// A number's text ("-12.345") rounded to `decimals` decimals, half away
// from zero as the display form rounds, trailing zeros dropped; empty for a
// text that is not a plain decimal (an exponent, a code).
QString fewerDecimals(const QString& text, int decimals) {
    static const QRegularExpression plain(QStringLiteral("^(-?)([0-9]+)\\.([0-9]+)$"));
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch()) return {};
    const QString whole = m.captured(2), fraction = m.captured(3);
    if (decimals >= fraction.size()) return text;
    QString digits = whole + fraction.left(decimals);
    if (fraction.at(decimals) >= u'5') {
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits.at(i) == u'9'; --i) digits[i] = u'0';
        if (i < 0)
            digits.prepend(u'1');
        else
            digits[i] = QChar(digits.at(i).unicode() + 1);
    }
    QString kept = digits.right(decimals);
    while (kept.endsWith(u'0')) kept.chop(1);
    const QString integer = digits.left(digits.size() - decimals);
    QString out = kept.isEmpty() ? integer : integer + u'.' + kept;
    const bool zero = !out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (m.captured(1).isEmpty() || zero ? QString() : QStringLiteral("-")) + out;
}

}  // namespace

QStringList printedSongFaces() {
    // UMing first on paper: Noto Serif CJK maps some characters (行) to their
    // radical code points in a PDF's text, so a search or a copy of the
    // report would not find what it shows.
    return {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("Noto Sans CJK SC")};
}

bool reportFontInstalled() {
    return QFontDatabase::families().contains(printedSongFaces().constFirst());
}

QString missingReportFontNote() {
    return QStringLiteral(
        "报表字体“AR PL UMing”没有安装，报表改用其他字体印出：PDF 中的一些汉字（如“行”）"
        "会存成部首字符，在 PDF 里搜索或复制时找不到。请安装 fonts-arphic-uming 软件包。");
}

QString missingReportFontNoteEnglish() {
    return QStringLiteral(
        "the report font AR PL UMing is not installed: some characters (such as 行) are "
        "stored as radicals in the PDF's text, so a search or a copy does not find them; "
        "install the package fonts-arphic-uming");
}

ReportDocument::ReportDocument(const ReportDescription& description, const store::Dataset& rows,
                               ReportLabels labels)
    : m_description(description), m_rows(rows), m_labels(std::move(labels)) {
    m_rowCount = rows.rowCount();
    for (const ReportColumn& c : description.columns) {
        const int index = rows.columnIndex(c.field);
        if (index < 0) throw store::Error(QStringLiteral("Field '%1' not found").arg(c.field));
        const bool number = rows.column(index).type != store::ColumnType::Text;
        m_cells.push_back({index, number, number || c.code});
    }

    // Fonts sized in points as the painter's units count them (a pixel size
    // follows the painter's scale on every device).
    const struct {
        int points;
        bool bold;
    } faces[FontRoles] = {{10, false}, {11, false}, {11, true}, {12, true}, {18, true}, {26, true}};
    for (int r = 0; r < FontRoles; ++r) {
        QFont f;
        f.setFamilies(printedSongFaces());
        f.setPixelSize(faces[r].points * 10);
        f.setBold(faces[r].bold);
        f.setHintingPreference(QFont::PreferNoHinting);
        m_fonts[r] = f;
        m_ascents[r] = QFontMetricsF(f).ascent();
    }
    m_widestDetailChar = std::max(QFontMetricsF(m_fonts[Detail]).maxWidth(),
                                  QFontMetricsF(m_fonts[Detail]).horizontalAdvance(u'中'));

    // Pages: the first holds the title and fewer rows; the summary follows
    // the last row, on a page of its own when it does not fit there.
    m_rowPages = m_rowCount <= kFirstPageRows
                     ? 1
                     : 1 + (m_rowCount - kFirstPageRows + kPageRows - 1) / kPageRows;
    const int lastRows =
        m_rowPages == 1 ? m_rowCount : m_rowCount - kFirstPageRows - kPageRows * (m_rowPages - 2);
    m_lastRowsBottom = (m_rowPages == 1 ? kTitleBand : 0) + lastRows * kDetailBand;
    m_summaryAlone = m_lastRowsBottom + kSummaryBand > kUsable;
    m_pageCount = m_rowPages + (m_summaryAlone ? 1 : 0);
}

ReportDocument::PageContent ReportDocument::pageContent(int page) const {
    PageContent c;
    if (page < 0 || page >= m_pageCount) return c;
    c.title = page == 0;
    if (page < m_rowPages) {
        c.firstRow = page == 0 ? 0 : kFirstPageRows + kPageRows * (page - 1);
        c.rows = std::clamp(m_rowCount - c.firstRow, 0, page == 0 ? kFirstPageRows : kPageRows);
    } else {
        c.firstRow = m_rowCount;
    }
    c.summary = page == m_pageCount - 1;
    if (c.summary) c.summaryTop = m_summaryAlone ? 0 : m_lastRowsBottom;
    return c;
}

QString ReportDocument::cellText(int row, int column) const {
    const Cell& cell = m_cells[column];
    if (!cell.number) return m_rows.textAt(row, cell.column);
    const std::optional<double> v = m_rows.numberAt(row, cell.column);
    if (!v) return {};
    return m_description.format == CellFormat::Money ? store::NumberText::display(*v)
                                                     : store::NumberText::general(*v);
}

void ReportDocument::text(QPainter& painter, FontRole role, double xMm, double yMm,
                          const QString& s) const {
    if (s.isEmpty()) return;
    painter.setFont(m_fonts[role]);
    painter.drawText(QPointF(units(xMm), units(yMm) + m_ascents[role]), s);
}

void ReportDocument::centred(QPainter& painter, FontRole role, double xMm, double widthMm,
                             double yMm, const QString& s) const {
    const double width = QFontMetricsF(m_fonts[role]).horizontalAdvance(s);
    painter.setFont(m_fonts[role]);
    painter.drawText(QPointF(units(xMm + widthMm / 2) - width / 2, units(yMm) + m_ascents[role]),
                     s);
}

void ReportDocument::rowRectangles(QPainter& painter, double topMm) const {
    for (const ReportColumn& c : m_description.columns)
        painter.drawRect(rectangle(c.x, topMm, c.width, kRowRectangleMm));
}

void ReportDocument::paintTitle(QPainter& painter) const {
    const books::CompanyRecord& company = m_labels.company;
    text(painter, CompanyName, 2.1, 0.0, company.name);
    text(painter, Website, 3.4, 7.4, company.website);
    text(painter, Strong, 2.1, 15.3, QStringLiteral("公司地址："));
    text(painter, Strong, 23.3, 15.3, company.address);
    text(painter, Title, 114.3, 4.2, m_description.title);
    text(painter, Strong, 205.3, 15.3, QStringLiteral("联系电话："));
    text(painter, Strong, 228.6, 15.3, company.telephone);

    for (const ReportGroup& g : m_description.groups)
        painter.drawRect(rectangle(g.x, kHeaderTopMm, g.width, kRowRectangleMm));
    for (const ReportColumn& c : m_description.columns) {
        if (c.spansHeader)
            painter.drawRect(rectangle(c.x, kHeaderTopMm, c.width, 12.7));
        else
            painter.drawRect(rectangle(c.x, kColumnRowTopMm, c.width, kRowRectangleMm));
    }
    for (const ReportGroup& g : m_description.groups)
        centred(painter, Caption, g.x, g.width, 22.5, g.caption);
    for (const ReportColumn& c : m_description.columns)
        centred(painter, Caption, c.x, c.width, c.spansHeader ? 25.4 : 28.6, c.caption);
}

void ReportDocument::fitted(QPainter& painter, const ReportColumn& column, double yMm,
                            const QString& s, bool whole, bool number) const {
    if (s.isEmpty()) return;
    const QPointF at(units(column.x + kValueInsetMm), units(yMm) + m_ascents[Detail]);
    const double room = units(column.width - kValueRoomMm);
    const QFont& font = m_fonts[Detail];
    painter.setFont(font);
    if (s.size() * m_widestDetailChar <= room) return painter.drawText(at, s);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(s);
    if (width <= room) return painter.drawText(at, s);
    // A text loses its end at a whole character; a cut figure or code would
    // be a wrong one on paper, so it shrinks; where even the smallest size is
    // too wide a number keeps the decimals that fit, rounded, as a
    // spreadsheet's general format does, and "###" stands only for integer
    // digits that do not fit.
    if (!whole) return painter.drawText(at, metrics.elidedText(s, Qt::ElideRight, room));
    const int base = font.pixelSize();
    const int guess = int(base * room / width) / kFigureStep * kFigureStep;
    for (int size = std::min(base - kFigureStep, guess); size >= kSmallestFigure;
         size -= kFigureStep) {
        QFont smaller = font;
        smaller.setPixelSize(size);
        if (QFontMetricsF(smaller).horizontalAdvance(s) > room) continue;
        painter.setFont(smaller);
        painter.drawText(at, s);
        painter.setFont(font);
        return;
    }
    QFont smallest = font;
    smallest.setPixelSize(kSmallestFigure);
    const QFontMetricsF smallestMetrics(smallest);
    const qsizetype point = number ? s.indexOf(u'.') : -1;
    for (int decimals = int(s.size() - point - 2); point >= 0 && decimals >= 0; --decimals) {
        const QString shorter = fewerDecimals(s, decimals);
        if (shorter.isEmpty()) break;
        if (smallestMetrics.horizontalAdvance(shorter) > room) continue;
        painter.setFont(smallest);
        painter.drawText(at, shorter);
        painter.setFont(font);
        return;
    }
    painter.drawText(at, QStringLiteral("###"));
}

void ReportDocument::paintRow(QPainter& painter, int row, double topMm) const {
    rowRectangles(painter, topMm);
    for (int c = 0; c < int(m_cells.size()); ++c)
        fitted(painter, m_description.columns[c], topMm + 1.1, cellText(row, c), m_cells[c].whole,
               m_cells[c].number);
}

void ReportDocument::paintSummary(QPainter& painter, double topMm) const {
    rowRectangles(painter, topMm);
    text(painter, Strong, 4.2, topMm + 1.3, QStringLiteral("合计"));
    int t = 0;
    for (const ReportColumn& c : m_description.columns) {
        if (c.totalled) fitted(painter, c, topMm + 1.3, m_labels.totals.value(t++), true, true);
    }
    const double line = topMm + 10.6;
    text(painter, Strong, 4.2, line, QStringLiteral("制表人："));
    text(painter, Strong, 23.3, line, m_labels.company.contact);
    text(painter, Strong, 101.6, line, QStringLiteral("打印日期："));
    text(painter, Strong, 124.9, line, m_labels.printDate);
}

void ReportDocument::paintPage(QPainter& painter, int page) const {
    const PageContent content = pageContent(page);
    painter.save();
    painter.translate(units(kLeftMarginMm), units(kTopMarginMm));
    painter.setPen(QPen(Qt::black, kPenUnits));
    painter.setBrush(Qt::white);
    // The rules are upright lines: smoothing them costs a screen page most
    // of its painting and shows nothing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    double top = 0;
    if (content.title) {
        paintTitle(painter);
        top = kTitleBand / 10.0;
    }
    for (int i = 0; i < content.rows; ++i)
        paintRow(painter, content.firstRow + i, top + i * kDetailBand / 10.0);
    if (content.summary) paintSummary(painter, content.summaryTop / 10.0);
    painter.restore();
}

}  // namespace reports
