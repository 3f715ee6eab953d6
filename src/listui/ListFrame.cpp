/*
 * Builds the fixed-size client area of a list window: a painted background, toolbar buttons found
 * again by their object names, and a white list area. That area's vertical layout holds the list
 * widget, with floating panels stacked above it. Clicks on chosen children are caught by this
 * frame's event filter and sent through a hash from child to handler. Each child's destruction
 * removes its entry, which keeps the hash current.
 */
#include "ListFrame.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "FloatingPanel.h"
#include "PanelWidgets.h"

namespace listui {

ListFrame::ListFrame(QWidget* parent) : QWidget(parent) {
    setFixedSize(Width, Height);
    m_listArea = new QWidget(this);
    m_listArea->setObjectName(QStringLiteral("Panel1"));
    m_listArea->setGeometry(ListRect);
    m_listArea->setAutoFillBackground(true);
    QPalette pal = m_listArea->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_listArea->setPalette(pal);
    auto* layout = new QVBoxLayout(m_listArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

ListFrame::~ListFrame() {
    // The clickable children outlive this part of the frame.
    for (QObject* o : m_clicks.keys()) disconnect(o, &QObject::destroyed, this, nullptr);
}

ListFrame* ListFrame::fillDialog(QDialog* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* frame = new ListFrame(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // SetFixedSize makes the dialog take the frame's fixed 1000 × 603 size and keeps the user from
    // resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(frame);
    return frame;
}

QToolButton* ListFrame::addSpeedButton(int number, int left, const QString& caption,
                                       Pictures::Tool picture) {
    auto* b = new QToolButton(this);
    // speedButton() looks buttons up by this exact name among direct children, so each number
    // should be used once.
    b->setObjectName(QStringLiteral("SpeedButton%1").arg(number));
    b->setGeometry(left, 7, 105, 33);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIcon(QIcon(Pictures::tool(picture)));
    b->setIconSize(QSize(22, 22));
    b->setFont(simSun(15, true));
    b->setText(caption);
    return b;
}

QToolButton* ListFrame::speedButton(int number) const {
    // Returns null when no button with that number was added; FindDirectChildrenOnly skips
    // anything inside panels or the list area.
    return findChild<QToolButton*>(QStringLiteral("SpeedButton%1").arg(number),
                                   Qt::FindDirectChildrenOnly);
}

FloatingPanel* ListFrame::addPanel(const QString& name, QPoint opening, QSize size, QPoint closeAt,
                                   const QString& closeName) {
    auto* panel = new FloatingPanel(m_listArea, opening);
    panel->setObjectName(name);
    panel->resize(size);
    panel->setFont(simSun(13));
    panel->setClosePicturePosition(closeAt);
    panel->closePicture()->setObjectName(closeName);
    return panel;
}

void ListFrame::setList(QWidget* list) {
    list->setParent(m_listArea);
    m_listArea->layout()->addWidget(list);
    // Lowering puts the list first in the list area's stacking order, so panels added before or
    // after it stay on top.
    list->lower();  // the floating panels stay above it
}

void ListFrame::makeClickable(QWidget* widget, std::function<void()> onClick) {
    widget->setCursor(Qt::PointingHandCursor);
    widget->installEventFilter(this);
    m_clicks.insert(widget, std::move(onClick));
    // Removing the entry on destruction keeps the filter from calling a handler for an address
    // that a new object could later reuse.
    connect(widget, &QObject::destroyed, this, [this](QObject* o) { m_clicks.remove(o); });
}

QLabel* ListFrame::addExitLabel(std::function<void()> onClick) {
    auto* label = new QLabel(QStringLiteral("【退出软件】"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setFont(simSun(13, true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0xA0, 0x20, 0x10));
    label->setPalette(pal);
    label->move(888, 16);
    label->adjustSize();
    makeClickable(label, std::move(onClick));
    return label;
}

bool ListFrame::eventFilter(QObject* watched, QEvent* event) {
    // Acts on release rather than press, and only when the release lands inside the widget, so
    // dragging off the widget before letting go gives no click.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        auto it = m_clicks.constFind(watched);
        if (it != m_clicks.constEnd() && w && e->button() == Qt::LeftButton &&
            w->rect().contains(e->position().toPoint())) {
            const auto onClick = it.value();  // the handler may end this frame's life
            onClick();
            // Returning true consumes the release, so the clicked widget itself never sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ListFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Pictures::paintBackground(p);
}

void centreOnDesktop(QWidget* window) {
    static const char* const placed = "lantongPlaced";
    // A dynamic property on the window marks it as placed, so later calls return at once and the
    // position the user chose is kept.
    if (window->property(placed).toBool()) return;
    window->setProperty(placed, true);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame is only known once shown; until then assume the client size.
    const QRect frame = window->frameGeometry();
    const QRect area = screen->availableGeometry();
    // Example: a 1000 × 640 frame on an available area at 0, 0 sized 1920 × 1040 goes to 460, 200.
    const QPoint topLeft(area.x() + (area.width() - frame.width()) / 2,
                         area.y() + (area.height() - frame.height()) / 2);
    window->move(topLeft);
}

}  // namespace listui
