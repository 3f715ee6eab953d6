/*
 * Tests a movable panel laid over an area widget. It stays hidden until open() shows it at its
 * home point above its siblings, moves only under a left-button drag, and hides through its close
 * picture while its fields keep their texts. Each open puts it back at the home point. The fixture
 * builds a 976x505 area with a 300x150 panel at (224,168) holding one line edit, and shows the
 * area before every test. Further tests check the close picture's place and pixels, that a grid
 * beside the panel still takes clicks, and the panel's painted face and bevels.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "FloatingPanel.h"
#include "GridLook.h"
#include "ListuiSupport.h"
#include "RecordGrid.h"

using listui::FloatingPanel;

namespace {

struct PanelFixture {
    QWidget area;
    FloatingPanel* panel;

    PanelFixture() {
        area.resize(976, 505);
        panel = new FloatingPanel(&area, QPoint(224, 168));
        panel->resize(300, 150);
        new QLineEdit(panel);
        area.show();
        QApplication::processEvents();
    }
    // Press, one move and release, all in panel coordinates, so the panel is expected to shift by
    // to minus from.
    void drag(Qt::MouseButton button, QPoint from, QPoint to) {
        QTest::mousePress(panel, button, {}, from);
        QTest::mouseMove(panel, to);
        QTest::mouseRelease(panel, button, {}, to);
    }
    void clickClose() {
        QLabel* close = panel->closePicture();
        // (8,8) is the middle of the 16x16 close picture.
        QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(8, 8));
    }
};

}  // namespace

TEST(FloatingPanel, HiddenUntilOpenedAtItsPosition) {
    PanelFixture f;
    EXPECT_TRUE(f.panel->isHidden());
    EXPECT_EQ(f.panel->parentWidget(), &f.area);
    f.panel->open();
    EXPECT_TRUE(f.panel->isVisible());
    EXPECT_EQ(f.panel->pos(), QPoint(224, 168));
    // On top of its siblings (the grid).
    EXPECT_EQ(f.area.children().last(), f.panel);
    EXPECT_EQ(f.panel->frameShape(), QFrame::Panel);
    EXPECT_EQ(f.panel->frameShadow(), QFrame::Raised);
    EXPECT_EQ(f.panel->cursor().shape(), Qt::SizeAllCursor);
}

TEST(FloatingPanel, LeftButtonDragsOtherButtonsDoNot) {
    PanelFixture f;
    f.panel->open();
    f.drag(Qt::LeftButton, QPoint(20, 20), QPoint(70, 50));
    // The drag adds (50,30): 224+50 = 274 and 168+30 = 198. The right and middle drags that follow
    // leave this point unchanged.
    EXPECT_EQ(f.panel->pos(), QPoint(274, 198));
    f.drag(Qt::RightButton, QPoint(20, 20), QPoint(120, 20));
    EXPECT_EQ(f.panel->pos(), QPoint(274, 198));
    f.drag(Qt::MiddleButton, QPoint(20, 20), QPoint(120, 20));
    EXPECT_EQ(f.panel->pos(), QPoint(274, 198));
}

TEST(FloatingPanel, ClosePictureHidesAndReopeningPutsItBack) {
    PanelFixture f;
    f.panel->setClosePicturePosition(QPoint(279, 3));
    QSignalSpy closed(f.panel, &FloatingPanel::closeClicked);
    QLabel* close = f.panel->closePicture();
    // Once placed explicitly, the picture sits at that point with a fixed 16x16 size.
    EXPECT_EQ(close->geometry(), QRect(279, 3, 16, 16));
    EXPECT_EQ(close->toolTip(), u8("关闭"));
    EXPECT_EQ(close->cursor().shape(), Qt::PointingHandCursor);
    const QImage pic = close->pixmap().toImage();
    EXPECT_EQ(pic.size(), QSize(16, 16));
    // White near the left edge and strongly red, weakly green at the centre.
    EXPECT_EQ(pic.pixelColor(2, 8), QColor(Qt::white));
    EXPECT_GT(pic.pixelColor(8, 8).red(), 0xA0);
    EXPECT_LT(pic.pixelColor(8, 8).green(), 0x40);

    f.panel->open();
    auto* edit = f.panel->findChild<QLineEdit*>();
    edit->setText(QStringLiteral("12"));
    // Dragged partly over the area's edge, then closed.
    f.drag(Qt::LeftButton, QPoint(20, 20), QPoint(-250, 20));
    // The move is -270 in x, so 224-270 = -46. The panel is not held inside the area.
    EXPECT_EQ(f.panel->pos(), QPoint(-46, 168));
    f.clickClose();
    EXPECT_TRUE(f.panel->isHidden());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("12"));  // fields keep their texts

    f.panel->open();
    // The home point comes back even though the panel was dragged away before closing.
    EXPECT_EQ(f.panel->pos(), QPoint(224, 168));
    EXPECT_TRUE(f.panel->isVisible());
}

TEST(FloatingPanel, ClosePictureKeepsToTheTopRightUntilPlaced) {
    PanelFixture f;
    f.panel->open();
    // Until it is placed, the picture stays 20 px in from the right edge and 4 px down, and it
    // follows a resize: 300-20 = 280, then 200-20 = 180.
    EXPECT_EQ(f.panel->closePicture()->geometry(), QRect(300 - 20, 4, 16, 16));
    f.panel->resize(200, 100);
    EXPECT_EQ(f.panel->closePicture()->geometry(), QRect(200 - 20, 4, 16, 16));
}

TEST(FloatingPanel, TheGridBesideItStaysUsable) {
    ListFixture data;
    data.store.insertGoods(u8("A"), u8("a"), 1, 1);
    data.store.insertGoods(u8("B"), u8("b"), 1, 1);
    data.open();
    QWidget area;
    area.resize(976, 505);
    auto* grid = new listui::RecordGrid(*data.dataset, listui::purchaseColumns(), &area);
    grid->setGeometry(area.rect());
    auto* panel = new FloatingPanel(&area, QPoint(600, 300));
    panel->resize(200, 100);
    area.show();
    panel->open();
    QApplication::processEvents();
    // The panel covers (600,300) to (800,400), while this cell lies near the top of the grid. The
    // click must reach the grid and make row 1 current while the panel stays open.
    const QPoint row1 = grid->visualRect(grid->model()->index(1, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(data.dataset->currentIndex(), 1);
    EXPECT_TRUE(panel->isVisible());
}

// The panel stands apart from the white and grey rows of the list behind it:
// a face of its own, a raised edge, and a lowered bevel inside it.
TEST(FloatingPanel, DrawnAsAPanelFaceWithALoweredInnerBevel) {
    PanelFixture f;
    f.panel->open();
    const QImage img = f.panel->grab().toImage();
    const int w = img.width(), h = img.height();
    const QColor face = img.pixelColor(w / 2, h / 2 + 20);
    EXPECT_EQ(face, FloatingPanel::panelFace());
    for (const QColor& row : {QColor(Qt::white), listui::look::evenRow()}) {
        // The summed per-channel difference must be at least 48 against both white and the
        // even-row colour, so the face stands out from either row.
        const int difference = std::abs(face.red() - row.red()) +
                               std::abs(face.green() - row.green()) +
                               std::abs(face.blue() - row.blue());
        EXPECT_GE(difference, 48) << row.name().toStdString();
    }
    // Raised outside: light top left, dark bottom right.
    EXPECT_EQ(img.pixelColor(0, h / 2), QColor(Qt::white));
    EXPECT_LT(img.pixelColor(w - 1, h / 2).lightness(), 100);
    // Lowered inside: dark top left, light bottom right.
    EXPECT_LT(img.pixelColor(2, h / 2).lightness(), 160);
    EXPECT_LT(img.pixelColor(w / 2, 2).lightness(), 160);
    EXPECT_EQ(img.pixelColor(w - 3, h / 2), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(w / 2, h - 3), QColor(Qt::white));
}
