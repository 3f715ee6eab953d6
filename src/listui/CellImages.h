#pragma once

#include <QCache>
#include <QImage>
#include <QRgb>
#include <QString>

class QPainter;
class QStyleOptionViewItem;

namespace listui {

// The grid's cells as last painted, kept as images of what the style drew,
// so that a cell painted again with the same text, size and look is copied
// instead of being laid out, shaped and blended again. A cell is found by
// everything the style's drawing depends on besides the font and the style
// themselves (their change forgets every image), so a row that changes, goes
// or comes back simply finds other images or none. Least recently used
// images go first once they would hold more than the room given.
class CellImages {
public:
    // Whether the cell can be kept: painted on the raster engine at whole
    // pixels, without a scale, onto a background that hides all beneath it.
    static bool canKeep(const QPainter& painter, const QStyleOptionViewItem& option);

    // The image kept for a cell, or null. `option` as the style gets it.
    const QImage* find(const QStyleOptionViewItem& option);
    void keep(const QStyleOptionViewItem& option, const QImage& image);
    void forget() { m_images.clear(); }
    // The bytes the images may hold together.
    void setRoom(qsizetype bytes) { m_images.setMaxCost(bytes); }
    qsizetype room() const { return m_images.maxCost(); }
    int count() const { return int(m_images.count()); }

private:
    struct Key {
        QString text;
        int width = 0;
        int height = 0;
        quint32 state = 0;
        quint32 layout = 0;  // alignment, elision, features, direction
        QRgb back = 0;
        QRgb ink = 0;
        QRgb highlight = 0;
        QRgb highlightedInk = 0;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed);
    static Key keyOf(const QStyleOptionViewItem& option);

    QCache<Key, QImage> m_images;
};

}  // namespace listui
