#include "FloatingPanel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace listui {

FloatingPanel::FloatingPanel(QWidget* listArea, const QPoint& openingPosition)
    : QFrame(listArea), m_opening(openingPosition) {
    // Raised outside, lowered inside, on a face of its own (painted below):
    // white on a white list, the panel would all but vanish.
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(kBevelWidth);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, panelFace());
    setPalette(pal);
    setAutoFillBackground(true);
    setCursor(Qt::SizeAllCursor);

    m_close = new QLabel(this);
    m_close->setObjectName(QStringLiteral("closePicture"));
    m_close->setPixmap(closePixmap());
    m_close->setFixedSize(16, 16);
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->installEventFilter(this);
    placeClosePicture();

    move(m_opening);
    hide();
}

QPixmap FloatingPanel::closePixmap() {
    QPixmap pm(16, 16);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(0, 0, 15, 15);
    QPen cross(QColor(0xD0, 0x00, 0x00));
    cross.setWidth(2);
    p.setPen(cross);
    p.drawLine(4, 4, 11, 11);
    p.drawLine(11, 4, 4, 11);
    return pm;
}

QColor FloatingPanel::panelFace() {
    return QColor(0xD4, 0xD0, 0xC8);
}

void FloatingPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor light(Qt::white), shadow(0x80, 0x80, 0x80), dark(0x40, 0x40, 0x40);
    // Two pixels of bevel at `r`'s edge: `topLeft` along the top and left,
    // `bottomRight` along the bottom and right.
    const auto bevel = [&p](QRect r, const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    QRect r = rect();
    bevel(r, light, dark);  // the raised outer edge, dark towards the list
    r.adjust(1, 1, -1, -1);
    bevel(r, light, shadow);
    r.adjust(1, 1, -1, -1);
    bevel(r, shadow, light);  // the lowered inner bevel
}

void FloatingPanel::setClosePicturePosition(const QPoint& position) {
    m_closePlaced = true;
    m_close->move(position);
}

void FloatingPanel::placeClosePicture() {
    if (!m_closePlaced) m_close->move(width() - 16 - 4, 4);
}

void FloatingPanel::open() {
    m_dragging = false;
    placeClosePicture();
    move(m_opening);
    show();
    raise();
    focusFirstField();
}

// The first field in tab order that takes input: read-only fields and
// buttons are passed over.
void FloatingPanel::focusFirstField() {
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w) || !w->isEnabled() || !w->isVisibleTo(this) ||
            !(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(w))
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(w); line && line->isReadOnly()) continue;
        // A combo box's own line edit stands for the box.
        if (w->parentWidget() != this && w->parentWidget()->focusProxy() == w) continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    placeClosePicture();
}

void FloatingPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    m_dragging = true;
    m_grabOffset = event->position().toPoint();
    event->accept();
}

void FloatingPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !(event->buttons() & Qt::LeftButton) || !parentWidget()) {
        event->accept();
        return;
    }
    // Follow the mouse by its global position: the panel itself moves under it.
    const QPoint inParent = parentWidget()->mapFromGlobal(event->globalPosition().toPoint());
    move(inParent - m_grabOffset);
    event->accept();
}

void FloatingPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragging = false;
    event->accept();
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_close) return QFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            m_closePressed = me->button() == Qt::LeftButton;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            const bool click = m_closePressed && me->button() == Qt::LeftButton &&
                               m_close->rect().contains(me->position().toPoint());
            m_closePressed = false;
            if (click) {
                hide();
                emit closeClicked();
            }
            return true;
        }
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;  // the picture is no handle for dragging
        default:
            return false;
    }
}

}  // namespace listui
