#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <algorithm>

#include "GridLook.h"

// Whether a panel's red circled group numbers keep clear of the captions on
// their row, measured on the panel as painted: the number's rightmost red
// pixel must stand at least two pixels left of the caption's first dark one.
// The program's faces for 宋体 and its 12-pixel default font while it
// lives, so that widths are measured as the program draws them.
class PanelFonts {
public:
    PanelFonts() : m_was(QApplication::font()) {
        listui::look::installSongSubstitutions();
        QFont font(QStringLiteral("宋体"));
        font.setPixelSize(12);
        QApplication::setFont(font);
    }
    ~PanelFonts() { QApplication::setFont(m_was); }
    PanelFonts(const PanelFonts&) = delete;
    PanelFonts& operator=(const PanelFonts&) = delete;

private:
    QFont m_was;
};

inline void expectGroupNumbersClear(QWidget* panel) {
    const QImage image = panel->grab().toImage();
    const qreal scale = qreal(image.width()) / panel->width();
    // Edges count too: the smoothed pixels of a glyph are ink on the panel's face.
    const auto red = [](QColor c) { return c.red() - c.green() > 50 && c.red() - c.blue() > 50; };
    const auto dark = [](QColor c) { return c.red() < 170 && c.green() < 170 && c.blue() < 170; };
    int numbers = 0;
    for (QLabel* number : panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QString t = number->text();
        if (t.size() != 1 || t[0].unicode() < 0x2460 || t[0].unicode() > 0x2473) continue;
        ++numbers;
        const QRect n = number->geometry();
        int rightmostRed = -1;
        for (int y = int(n.top() * scale); y < int((n.bottom() + 1) * scale); ++y)
            for (int x = 0; x < int(panel->width() * scale) && x < image.width(); ++x)
                if (x < int((n.right() + 24) * scale) && red(image.pixelColor(x, y)))
                    rightmostRed = std::max(rightmostRed, x);
        ASSERT_GE(rightmostRed, 0) << t.toStdString() << " not painted red";
        for (QLabel* caption : panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (caption == number || caption->text().isEmpty() || !caption->isVisible()) continue;
            const QRect c = caption->geometry();
            if (c.bottom() < n.top() || c.top() > n.bottom() || c.left() > n.right() + 80) continue;
            int firstDark = -1;
            for (int x = int(c.left() * scale); x < int((c.right() + 1) * scale) && firstDark < 0;
                 ++x)
                for (int y = int(std::max(c.top(), n.top()) * scale);
                     y < int((std::min(c.bottom(), n.bottom()) + 1) * scale); ++y)
                    if (dark(image.pixelColor(x, y))) {
                        firstDark = x;
                        break;
                    }
            if (firstDark < 0) continue;
            EXPECT_GE(firstDark - rightmostRed, int(2 * scale) + 1)
                << t.toStdString() << " touches " << caption->text().toStdString() << " in "
                << panel->objectName().toStdString() << ": red to " << rightmostRed
                << ", caption from " << firstDark;
        }
    }
    EXPECT_GT(numbers, 0) << "no group numbers in " << panel->objectName().toStdString();
}
