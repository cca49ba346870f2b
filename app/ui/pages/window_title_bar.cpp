/*
 * Draws the frameless window's title strip and its minimise and close buttons, and moves the
 * window when the strip is dragged. WindowTitleBar lays out a stretch followed by WindowButtons,
 * whose two TitleBarButtons paint their own shade and tinted icon. A left press first asks the
 * window system to move the window; only when it declines does the bar keep a grab offset, which
 * later mouse moves follow until release clears it. The bar's height is re-derived from the screen
 * scaler whenever the scaler changes.
 */
#include "ui/pages/window_title_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "assets/svg_image.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"

namespace tolvex {
namespace window_title_bar_ {
namespace {

// In design units of the screen scaler.
constexpr double kTitleBarHeight = 70;
// Logical points.
constexpr int kButtonWidth = 46;
constexpr int kIconSize = 16;

// Plain buttons keep the same icon colour under the pointer; the close button's icon switches to
// kOnCloseButton over its hover shade.
const TitleButtonColors kButtonColors{colors::kTitleButtonHover, colors::kTitleButtonPressed,
                                      colors::kTitleIcon, colors::kTitleIcon};
const TitleButtonColors kCloseButtonColors{colors::kCloseButtonHover, colors::kCloseButtonPressed,
                                           colors::kTitleIcon, colors::kOnCloseButton};

}  // namespace
}  // namespace window_title_bar_

TitleBarButton::TitleBarButton(QString icon, TitleButtonColors colors, QWidget* parent)
    : QAbstractButton(parent), _icon(std::move(icon)), _colors(colors) {
    // The width is fixed and the height expands to fill the bar's row. WA_Hover makes Qt repaint
    // on enter and leave, so the shade follows the pointer. NoFocus keeps a click from taking
    // focus from the page.
    setFixedWidth(window_title_bar_::kButtonWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

void TitleBarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Also true while a press is held and the pointer has left the button, so the pressed shade
    // and hover icon stay until release.
    const bool hovered = underMouse() || isDown();
    if (hovered) {
        painter.fillRect(rect(), QColor::fromRgba(isDown() ? _colors.pressed : _colors.hover));
    }
    // The icon square is centred in the button. For example, a button 46 wide and 40 high gives a
    // 16x16 target at (15, 12).
    const QRect target((width() - window_title_bar_::kIconSize) / 2,
                       (height() - window_title_bar_::kIconSize) / 2, window_title_bar_::kIconSize,
                       window_title_bar_::kIconSize);
    // The icon is tinted to the chosen colour and is given the widget's device pixel ratio along
    // with the target size.
    painter.drawImage(target,
                      tintedIcon(_icon, target.size(), devicePixelRatioF(),
                                 QColor::fromRgba(hovered ? _colors.iconHover : _colors.icon)));
}

WindowButtons::WindowButtons(QWidget* parent)
    : QWidget(parent),
      _minimize(new TitleBarButton(QStringLiteral(":/assets/images/ui/minimize.svg"),
                                   window_title_bar_::kButtonColors, this)),
      _close(new TitleBarButton(QStringLiteral(":/assets/images/ui/close.svg"),
                                window_title_bar_::kCloseButtonColors, this)) {
    _minimize->setObjectName(QStringLiteral("windowMinimize"));
    _close->setObjectName(QStringLiteral("windowClose"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_minimize);
    row->addWidget(_close);
    connect(_minimize, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    // The window is only hidden, not closed.
    connect(_close, &QAbstractButton::clicked, this, [this] { window()->hide(); });
}

void WindowButtons::setNames(const QString& minimize, const QString& close) {
    _minimize->setAccessibleName(minimize);
    _close->setAccessibleName(close);
}

WindowTitleBar::WindowTitleBar(QWidget* parent)
    : QWidget(parent), _buttons(new WindowButtons(this)) {
    setObjectName(QStringLiteral("titleBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The rest of the bar is the drag area.
    row->addStretch();
    row->addWidget(_buttons);
    // Called once here so the height is set before the scaler first reports a change.
    rescale();
    connect(&Scale::instance(), &Scale::changed, this, &WindowTitleBar::rescale);
}

// Starts from the window's whole geometry and moves only its top to the bottom edge of the first
// visible bar, in global coordinates. For example, with the window at y=100 and a 70-high bar at
// its top, the bar's (0, 70) maps to y=170, so the area runs from 170 down to the window's bottom.
QRect WindowTitleBar::areaBelow(const QWidget* window) {
    QRect area = window->geometry();
    // A main page that was replaced may stay a moment, hidden, with its bar.
    for (const WindowTitleBar* bar : window->findChildren<const WindowTitleBar*>()) {
        if (bar->isVisible()) {
            area.setTop(bar->mapToGlobal(QPoint(0, bar->height())).y());
            break;
        }
    }
    return area;
}

void WindowTitleBar::rescale() {
    // Converts the 70 design units to pixels for the current scale.
    setFixedHeight(Scale::px(window_title_bar_::kTitleBarHeight));
}

void WindowTitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(colors::kTitleBar));
}

void WindowTitleBar::mousePressEvent(QMouseEvent* event) {
    // Only the left button drags; other buttons get the base handling.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    QWindow* handle = window()->windowHandle();
    // Where the window system moves windows itself, it follows the pointer from here on.
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    // The offset is taken from the frame's top left because move() places the frame. A press at
    // (500, 120) with the frame at (400, 100) gives a grab of (100, 20); the pointer then at (600,
    // 200) moves the window to (500, 180).
    _grab = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void WindowTitleBar::mouseMoveEvent(QMouseEvent* event) {
    // Without a grab (the system is moving the window, or no press started here) or without the
    // left button held, the move is passed on.
    if (!_grab || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    window()->move(event->globalPosition().toPoint() - *_grab);
}

void WindowTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared on any release, so the next move does not drag.
    _grab.reset();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tolvex
