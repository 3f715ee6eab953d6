/*
 * Turns a stored basket and the company record into a one-page slip. rows() lists the slip's text
 * rows, and paperMillimetres() sizes the paper from how many there are. paintPage() draws the
 * company name and then each row in report units. picture() renders the same page into an image,
 * and printReceipt() sends it to a printer queue after setting the page to exactly the slip's
 * size. Sizing and painting both call rows(), so they always agree on the number of rows.
 */
#include "Receipt.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "ReportDocument.h"
#include "ReportOutput.h"

namespace counter {
namespace {

// Layout in millimetres, turned into painter units by kUnitsPerMm: a margin all round, one band
// for the company name, and a fixed height for each row.
constexpr double kUnitsPerMm = reports::ReportDocument::kUnitsPerMm;
constexpr double kMarginMm = 3;
constexpr double kLineMm = 4.2;
constexpr double kHeadMm = 6;

// Sized in the painter's units (ten to the point), so that the type is the
// same on any device the painter is scaled to.
QFont slipFont(bool bold, double pointSize) {
    QFont f(QStringLiteral("SimSun"));
    // The pixel size is the point size in painter units, with + 0.5 to round: at ten units to the
    // point, 9 pt gives 90 and 7.5 pt gives 75.
    f.setPixelSize(int(pointSize * reports::ReportDocument::kUnitsPerInch / 72 + 0.5));
    f.setBold(bold);
    return f;
}

}  // namespace

Receipt::Receipt(const StoredBasket& basket, const books::CompanyRecord& company, int paperWidthMm)
    : m_basket(basket), m_company(company), m_widthMm(paperWidthMm) {}

QString Receipt::title() const {
    return QStringLiteral("小票 %1").arg(m_basket.number);
}

QList<Receipt::Row> Receipt::rows() const {
    // Rows in print order. Address, telephone and customer appear only when set. Rule rows carry
    // no text. A bold row with an empty right side is centred by paintPage().
    const bool sale = m_basket.direction == basket::Direction::Sale;
    QList<Row> out;
    if (!m_company.address.isEmpty()) out << Row{QStringLiteral("地址：") + m_company.address, {}};
    if (!m_company.telephone.isEmpty())
        out << Row{QStringLiteral("电话：") + m_company.telephone, {}};
    out << Row{sale ? QStringLiteral("销售小票") : QStringLiteral("退货小票"), {}, true};
    out << Row{QStringLiteral("单号：") + m_basket.number, {}};
    out << Row{
        QStringLiteral("时间：") + m_basket.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), {}};
    if (!m_basket.customer.name.isEmpty())
        out << Row{QStringLiteral("客户：") + m_basket.customer.name, {}};
    out << Row{{}, {}, false, true};
    // Each basket line takes two rows: its name, then price × quantity and unit with the amount at
    // the right. The amount is prefixed with '-' in a return. Without an amount the right side is
    // empty in a sale and only '-' in a return.
    for (const basket::Line& l : m_basket.lines) {
        const auto amount = basket::lineAmount(l);
        out << Row{l.name, {}};
        out << Row{QStringLiteral("  %1 × %2%3").arg(l.price, l.quantity, l.unit),
                   sale ? (amount ? *amount : QString())
                        : QStringLiteral("-") + (amount ? *amount : QString())};
    }
    out << Row{{}, {}, false, true};
    // A sale shows the total, the money received and the change; a return shows only its refund
    // total.
    if (sale) {
        out << Row{QStringLiteral("合计"), m_basket.total, true};
        out << Row{QStringLiteral("实收"), m_basket.received};
        out << Row{QStringLiteral("找零"), m_basket.change};
    } else {
        out << Row{QStringLiteral("退款合计"), m_basket.total, true};
    }
    out << Row{{}, {}, false, true};
    out << Row{QStringLiteral("谢谢惠顾，欢迎再次光临！"), {}};
    return out;
}

QSizeF Receipt::paperMillimetres() const {
    // The length grows with the rows plus one spare line: 20 rows give 2·3 + 6 + 4.2·21 = 100.2
    // mm.
    return {double(m_widthMm), 2 * kMarginMm + kHeadMm + kLineMm * (rows().size() + 1)};
}

void Receipt::paintPage(QPainter& painter, int) const {
    painter.save();
    const double width = m_widthMm * kUnitsPerMm;
    const double margin = kMarginMm * kUnitsPerMm;
    const double inner = width - 2 * margin;
    // 58 mm rolls take a smaller type than 80 mm ones.
    const double points = m_widthMm < 70 ? 7.5 : 9;
    painter.setPen(Qt::black);
    double y = margin;
    painter.setFont(slipFont(true, points + 3));
    painter.drawText(QRectF(margin, y, inner, kHeadMm * kUnitsPerMm),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     m_company.name.isEmpty() ? QStringLiteral("收银小票") : m_company.name);
    y += kHeadMm * kUnitsPerMm;
    const double line = kLineMm * kUnitsPerMm;
    for (const Row& r : rows()) {
        if (r.rule) {
            QPen pen(Qt::black);
            pen.setWidthF(3);
            pen.setStyle(Qt::DashLine);
            painter.setPen(pen);
            painter.drawLine(QPointF(margin, y + line / 2), QPointF(margin + inner, y + line / 2));
            painter.setPen(Qt::black);
            y += line;
            continue;
        }
        painter.setFont(slipFont(r.bold, points));
        const QRectF box(margin, y, inner, line);
        const bool centred = r.right.isEmpty() && r.bold;
        painter.drawText(
            box,
            (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
            r.left);
        if (!r.right.isEmpty())
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, r.right);
        y += line;
    }
    painter.restore();
}

QImage Receipt::picture(double dotsPerInch) const {
    const QSizeF mm = paperMillimetres();
    // Dots per millimetre: at 203 dpi a 58 mm roll is int(58 · 7.992 + 0.5) = 464 pixels wide.
    const double dots = dotsPerInch / 25.4;
    QImage image(QSize(int(mm.width() * dots + 0.5), int(mm.height() * dots + 0.5)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(int(dotsPerInch / 0.0254));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps report units onto the image's pixels, so paintPage() draws the same layout as on paper.
    painter.scale(dotsPerInch / reports::ReportDocument::kUnitsPerInch,
                  dotsPerInch / reports::ReportDocument::kUnitsPerInch);
    paintPage(painter, 0);
    return image;
}

void printReceipt(const Receipt& receipt, const QString& printer) {
    // An empty name falls back to the default queue. If that is empty too, or unknown, the error
    // names the queue.
    const QString queue =
        printer.isEmpty() ? QPrinterInfo::defaultPrinter().printerName() : printer;
    if (queue.isEmpty() || QPrinterInfo::printerInfo(queue).isNull())
        throw reports::OutputError(QStringLiteral("无法打印小票：没有找到打印机“%1”。").arg(queue),
                                   QStringLiteral("no printer '%1'").arg(queue));
    QPrinter out(QPrinter::HighResolution);
    out.setPrinterName(queue);
    out.setOutputFormat(QPrinter::NativeFormat);
    printReceipt(receipt, out);
}

void printReceipt(const Receipt& receipt, QPrinter& printer) {
    // The page is exactly the slip's size with no margins, so the painter's origin is the paper's
    // top left corner and no nearest standard size replaces it.
    printer.setPageLayout(QPageLayout(QPageSize(receipt.paperMillimetres(), QPageSize::Millimeter,
                                                QString(), QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setDocName(receipt.title());
    reports::printPages(receipt, printer, 0, 0);
}

}  // namespace counter
