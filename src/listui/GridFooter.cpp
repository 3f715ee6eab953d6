/*
 * Paints the footer row under a grid, one cell per header section placed after the indicator
 * column. Each cell shows the model's footer text, cut to fit, and a tooltip gives the full text
 * when it is cut. Texts are cached in m_texts. paintedText() fills the cache lazily, and
 * followSums() repaints only the cells whose text changed. When sums are unknown, followSums()
 * drops the cache so the next paint reads the model again. Model resets also clear the cache, and
 * header resizes repaint everything.
 */
#include "GridFooter.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include "DatasetModel.h"
#include "GridLook.h"
#include "TwoLevelHeader.h"

namespace listui {

GridFooter::GridFooter(const TwoLevelHeader& header, const DatasetModel& model, QWidget* parent)
    : QWidget(parent), m_header(header), m_model(model) {
    setFont(look::gridFont());
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&model, &DatasetModel::footerChanged, this, &GridFooter::followSums);
    connect(&model, &QAbstractItemModel::modelReset, this, &GridFooter::forgetTexts);
    connect(&header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(&header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
}

void GridFooter::setIndicatorWidth(int width) {
    if (width == m_indicatorWidth) return;
    m_indicatorWidth = width;
    update();
}

QRect GridFooter::cellRect(int logical) const {
    // The viewport position already follows horizontal scrolling, and adding the indicator width
    // moves it past the blank cell. For example, a section at viewport 0 with a 20-pixel indicator
    // starts at x=20.
    return QRect(m_indicatorWidth + m_header.sectionViewportPosition(logical), 0,
                 m_header.sectionSize(logical), height());
}

QString GridFooter::text(int logical) const {
    return m_model.footerText(logical);
}

QRect GridFooter::textRect(int logical) const {
    // One pixel in from the left and top and two from the right, keeping the text off the line
    // drawn at cell.right().
    return cellRect(logical).adjusted(1, 1, -2, 0);
}

QFont GridFooter::fontOf(int logical) const {
    return m_model.footerIsLabel(logical) ? look::titleFont() : look::gridFont();
}

void GridFooter::forgetTexts() {
    m_texts.clear();
    update();
}

void GridFooter::followSums() {
    const int columns = m_model.columnCount();
    // While sums are unknown, text() would sum every row at once. Dropping the cache defers that
    // to the next paint, so a run of changes costs one pass.
    if (!m_model.sumsKnown() || int(m_texts.size()) != columns) {
        forgetTexts();
        return;
    }
    for (int logical = 0; logical < columns; ++logical) {
        QString now = text(logical);
        if (now == m_texts[logical]) continue;
        m_texts[logical] = std::move(now);
        update(cellRect(logical));
    }
}

const QString& GridFooter::paintedText(int logical) {
    const int columns = m_model.columnCount();
    // A cache of another size, including one left from a different column count, is rebuilt whole.
    if (int(m_texts.size()) != columns) {
        m_texts.clear();
        for (int c = 0; c < columns; ++c) m_texts.push_back(text(c));
    }
    return m_texts[logical];
}

QString GridFooter::shownText(int logical) const {
    return shownText(logical, text(logical));
}

QString GridFooter::shownText(int logical, const QString& t) const {
    const QFontMetrics metrics(fontOf(logical));
    const int width = textRect(logical).width();
    if (look::fitsCell(metrics, t, width)) return t;
    return metrics.elidedText(t, Qt::ElideRight, width);
}

bool GridFooter::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
    for (int logical = 0; logical < m_header.count(); ++logical) {
        if (m_header.isSectionHidden(logical) || !cellRect(logical).contains(pos)) continue;
        const QString t = text(logical);
        // Shows a tooltip only when the shown text is cut. Otherwise any tooltip is hidden, and
        // the event still counts as handled.
        if (!t.isEmpty() && shownText(logical) != t) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), t, this,
                               cellRect(logical));
            return true;
        }
    }
    QToolTip::hideText();
    return true;
}

void GridFooter::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), look::footerBack());

    // The blank cell under the indicator column.
    const QRect indicator(0, 0, m_indicatorWidth, height());
    p.fillRect(indicator, look::face());
    p.setPen(look::line());
    p.drawLine(indicator.topRight(), indicator.bottomRight());
    p.drawLine(0, 0, width(), 0);

    // Clips away the indicator cell so that a column scrolled partly under it is not painted over
    // it.
    p.setClipRect(QRect(m_indicatorWidth, 0, width() - m_indicatorWidth, height()));
    // Only the cells asked for: after a sale, those of the sums it moved.
    const QRegion asked = event->region();
    for (int v = 0; v < m_header.count(); ++v) {
        const int logical = m_header.logicalIndex(v);
        if (m_header.isSectionHidden(logical)) continue;
        const QRect cell = cellRect(logical);
        if (cell.right() < m_indicatorWidth || cell.left() > width()) continue;
        if (!asked.intersects(cell)) continue;
        p.setPen(look::line());
        p.drawLine(cell.right(), 0, cell.right(), height());
        const QString t = shownText(logical, paintedText(logical));
        if (t.isEmpty()) continue;
        p.setFont(fontOf(logical));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(textRect(logical), Qt::AlignCenter | Qt::TextSingleLine, t);
    }
}

}  // namespace listui
