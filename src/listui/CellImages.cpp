/*
 * Caches images of painted grid cells, keyed by everything in the style option that the drawing
 * depends on. canKeep() filters out cells whose pixels would depend on what lies beneath or on
 * scaling. keyOf() builds the key, and find() and keep() use a QCache whose cost is each image's
 * byte size.
 */
#include "CellImages.h"

#include <QHashFunctions>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <cmath>

namespace listui {

// Hashes every field that Key's defaulted == compares, so equal keys hash equally.
size_t qHash(const CellImages::Key& key, size_t seed) {
    return qHashMulti(seed, key.text, key.width, key.height, key.state, key.layout, key.back,
                      key.ink, key.highlight, key.highlightedInk);
}

namespace {

// The colour group the style paints a cell's text and highlight with.
QPalette::ColorGroup groupOf(const QStyleOptionViewItem& option) {
    // Disabled wins over activity: a disabled cell in an active window uses the Disabled group.
    if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return option.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

bool isWhole(qreal x) {
    return x == std::floor(x);
}

}  // namespace

bool CellImages::canKeep(const QPainter& painter, const QStyleOptionViewItem& option) {
    const QPaintEngine* engine = painter.paintEngine();
    // Each test rejects a cell whose copied pixels could differ from a fresh paint: another
    // engine, translucency or other blending, scaling or fractional offsets, or an image over 2048
    // × 256 pixels.
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    if (painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || !isWhole(t.dx()) || !isWhole(t.dy())) return false;
    if (option.rect.isEmpty() || option.rect.width() > 2048 || option.rect.height() > 256)
        return false;
    if (option.features &
        (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator))
        return false;
    // Text blended onto a see-through cell would depend on what lies beneath.
    if (option.backgroundBrush.style() != Qt::SolidPattern ||
        option.backgroundBrush.color().alpha() != 255)
        return false;
    // A selected cell is filled with the highlight colour, so that colour must be opaque too.
    if (option.state & QStyle::State_Selected &&
        option.palette.color(groupOf(option), QPalette::Highlight).alpha() != 255)
        return false;
    return true;
}

CellImages::Key CellImages::keyOf(const QStyleOptionViewItem& option) {
    const QPalette::ColorGroup group = groupOf(option);
    Key key;
    key.text = option.text;
    key.width = option.rect.width();
    key.height = option.rect.height();
    key.state = quint32(option.state.toInt());
    // Alignment fills the low 16 bits; elide mode starts at bit 16, direction at 20,
    // showDecorationSelected at 21, item position at 22 and features at 25.
    key.layout = quint32(option.displayAlignment.toInt()) | quint32(option.textElideMode) << 16 |
                 quint32(option.direction) << 20 | quint32(option.showDecorationSelected) << 21 |
                 quint32(option.viewItemPosition) << 22 | quint32(option.features.toInt()) << 25;
    key.back = option.backgroundBrush.color().rgba();
    key.ink = option.palette.color(group, QPalette::Text).rgba();
    key.highlight = option.palette.color(group, QPalette::Highlight).rgba();
    key.highlightedInk = option.palette.color(group, QPalette::HighlightedText).rgba();
    return key;
}

const QImage* CellImages::find(const QStyleOptionViewItem& option) {
    return m_images.object(keyOf(option));
}

void CellImages::keep(const QStyleOptionViewItem& option, const QImage& image) {
    // The cache owns the copy and charges its bytes against the room. QCache deletes at once an
    // image costing more than the whole room.
    m_images.insert(keyOf(option), new QImage(image), image.sizeInBytes());
}

}  // namespace listui
