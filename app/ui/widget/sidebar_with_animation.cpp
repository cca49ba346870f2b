/*
 * Draws and animates the collapsible side panel. SideBarAnimated builds one SideBarRow per entry
 * once and raises a SideBarHighlight over them. It animates two properties: its own panelWidth,
 * whose setter places it on its edge of the parent, and the highlight's position. Expanding or
 * collapsing runs setMinimized, then refreshLook for labels, checks, highlight entry and toggle,
 * then the width animation. Each width step resizes the panel, and resizeEvent re-lays out the
 * children through placeChildren. The free helpers share painting, with positions written from the
 * leading edge and mirrored by visual.
 */
#include "ui/widget/sidebar_with_animation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QStyle>

#include "assets/svg_image.h"
#include "bean/menu_close.h"
#include "common/global_data.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/image_view.h"
#include "ui/widget/text_lines.h"

namespace tolvex {
namespace sidebar_with_animation_ {
namespace {

// Rows and the highlight sit this far inside the panel's edges.
constexpr int kInset = 12;
// The icon's place in a row, from the row's leading edge, and the label's gap after it.
constexpr int kIconOffset = 18;
constexpr int kIconSize = 24;
constexpr int kLabelGap = 12;
// A label wraps onto a second line where one is too short for it.
constexpr int kLabelLines = 2;
constexpr int kLogoTop = 16;
constexpr int kLogoSize = 48;
constexpr int kEntriesTop = kLogoTop + kLogoSize + 24;
constexpr int kToggleSize = 40;
constexpr int kToggleBottom = 16;
constexpr int kBadgeSize = 8;
constexpr double kDividerThickness = 0.2;
// 56 pixels from one row's top to the next; with kEntriesTop at 16 + 48 + 24 = 88, row 2 starts at
// 88 + 2 × 56 = 200.
constexpr int kRowStep = SideBarAnimated::kItemHeight + SideBarAnimated::kItemGap;

const QString kExpandIcon = QStringLiteral(":/assets/images/ui/expand_arrow.svg");
const QString kCollapseIcon = QStringLiteral(":/assets/images/ui/dashboard.svg");
const QString kLogo = QStringLiteral(":/assets/images/app_logo_big.png");

// `rect` given from the leading edge of `widget`, in its own coordinates.
QRect visual(const QWidget* widget, const QRect& rect) {
    // Mirrors horizontally in right-to-left layouts: in an 85-wide widget the icon rect at x 18,
    // width 24 moves to x 85 − 18 − 24 = 43; left-to-right it comes back as given.
    return QStyle::visualRect(widget->layoutDirection(), widget->rect(), rect);
}

void paintIcon(QPainter& painter, const QWidget* widget, const QRect& target,
               const QString& resource, QRgb colour) {
    const QImage icon =
        tintedIcon(resource, target.size(), widget->devicePixelRatioF(), QColor::fromRgba(colour));
    painter.drawImage(target, icon);
}

// An entry's icon at its place and, when shown, its label after it: on one line, or on two
// where one is too short for it (German's "Freunde werben & verdienen" lost its last word), cut
// with an ellipsis only where two are too short as well.
void paintEntry(QPainter& painter, const QWidget* widget, const QString& icon, const QString& text,
                bool labelShown, QRgb colour) {
    // Centred vertically: in a 48-high row the icon's top is (48 − 24) / 2 = 12.
    const int iconTop = (widget->height() - kIconSize) / 2;
    paintIcon(painter, widget, visual(widget, QRect(kIconOffset, iconTop, kIconSize, kIconSize)),
              icon, colour);
    if (!labelShown) {
        return;
    }
    // The label starts at 18 + 24 + 12 = 54 from the leading edge and ends kInset before the
    // trailing one: a row 236 wide (260 − 2 × 12) leaves 236 − 54 − 12 = 170.
    const int labelStart = kIconOffset + kIconSize + kLabelGap;
    const QRect label = visual(
        widget, QRect(labelStart, 0, widget->width() - labelStart - kInset, widget->height()));
    // At the start of an expansion labels already show while the panel is still narrow: a row 61
    // wide gives 61 − 66 = −5, and no label is drawn.
    if (label.width() <= 0) {
        return;
    }
    const MyTextStyle style = MyTextStyle::regular(colour, type::kFixedLabel);
    const QFontMetrics metrics(style.font());
    painter.setFont(style.font());
    painter.setPen(style.color());
    // Text that fits stays on one line; otherwise wrappedLines breaks it into at most kLabelLines
    // lines, and each line is still elided below in case it alone is too wide.
    const QStringList lines = metrics.horizontalAdvance(text) <= label.width()
                                  ? QStringList{text}
                                  : wrappedLines(text, style.font(), label.width(), kLabelLines);
    // Absolute: a painter takes the application's direction, which need not be the widget's.
    const Qt::Alignment side = widget->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    const int lineHeight = metrics.height();
    // Centres the block of lines: two lines of height h in a 48-high row start (48 − 2h) / 2 below
    // the label's top.
    int top = label.top() + (label.height() - lineHeight * static_cast<int>(lines.size())) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRect(label.left(), top, label.width(), lineHeight),
                         side | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(line, Qt::ElideRight, label.width()));
        top += lineHeight;
    }
}

// Fills the whole widget as a rounded rectangle; hover, press and the highlight's accent all use
// it.
void paintShade(QPainter& painter, const QWidget* widget, QRgb colour) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget->rect()), metrics::kDialogRadius, metrics::kDialogRadius);
    painter.fillPath(shape, QColor::fromRgba(colour));
}

// The expand button: an arrow while the panel is collapsed, a dashboard symbol while expanded.
class SideBarToggle : public TapButton {
public:
    explicit SideBarToggle(QWidget* parent) : TapButton(parent) {
        setObjectName(QStringLiteral("sideBarExpand"));
        setFixedSize(kToggleSize, kToggleSize);
        // WA_Hover makes Qt repaint on mouse enter and leave, so the underMouse() check in
        // paintEvent takes effect at once.
        setAttribute(Qt::WA_Hover);
    }

    void setExpanded(bool expanded) {
        _expanded = expanded;
        nameAfterState();
        update();
    }

    void setNames(const QString& expand, const QString& collapse) {
        _expandName = expand;
        _collapseName = collapse;
        nameAfterState();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A press shows the pressed shade even while hovered; with neither, no shade is drawn.
        if (isDown() || underMouse()) {
            paintShade(painter, this, isDown() ? colors::kSideBarPressed : colors::kSideBarHover);
        }
        paintFocusRing(painter, rect(), metrics::kDialogRadius,
                       QColor::fromRgba(colors::kFocusRingOnDark));
        // The arrow points the way the panel opens: to the right, or to the left in
        // right-to-left text, where the panel stands on the right edge.
        if (!_expanded && isRightToLeft()) {
            // Flips the painter about the button's vertical centre, so the arrow drawn for
            // left-to-right points the other way; the dashboard icon is never flipped.
            painter.translate(width(), 0);
            painter.scale(-1, 1);
        }
        // (40 − 24) / 2 = 8, which centres the icon in the button.
        const int offset = (kToggleSize - kIconSize) / 2;
        paintIcon(painter, this, QRect(offset, offset, kIconSize, kIconSize),
                  _expanded ? kCollapseIcon : kExpandIcon, colors::kSideBarItem);
    }

private:
    // What a press does now.
    void nameAfterState() { setAccessibleName(_expanded ? _collapseName : _expandName); }

    bool _expanded = false;
    QString _expandName;
    QString _collapseName;
};

}  // namespace
}  // namespace sidebar_with_animation_

SideBarRow::SideBarRow(const SideBarItem& item, QWidget* parent) : TapButton(parent), _item(item) {
    setAttribute(Qt::WA_Hover);
    // A page tab rather than TapButton's default, which for this checkable row would be a check
    // box.
    setAccessibleRole(QAccessible::PageTab);
    // Checked while it is the selected entry, which the sidebar's user decides.
    setCheckedByOwner();
    setAccessibleName(item.text);
}

void SideBarRow::setItem(const SideBarItem& item) {
    _item = item;
    setAccessibleName(item.text);
    // Only repaints: the row's place is set by the sidebar in placeChildren.
    update();
}

void SideBarRow::setLabelShown(bool shown) {
    _labelShown = shown;
    update();
}

void SideBarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        sidebar_with_animation_::paintShade(
            painter, this, isDown() ? colors::kSideBarPressed : colors::kSideBarHover);
    }
    sidebar_with_animation_::paintEntry(painter, this, _item.iconUnselected, _item.text,
                                        _labelShown, colors::kSideBarItem);
    if (_item.hasBadge) {
        // The dot is centred on the icon's top trailing corner: x 18 + 24 − 4 = 38, y 12 − 4 = 8
        // in a 48-high row, mirrored by visual in right-to-left layouts.
        const int iconTop = (height() - sidebar_with_animation_::kIconSize) / 2;
        const QRect dot = sidebar_with_animation_::visual(
            this, QRect(sidebar_with_animation_::kIconOffset + sidebar_with_animation_::kIconSize -
                            sidebar_with_animation_::kBadgeSize / 2,
                        iconTop - sidebar_with_animation_::kBadgeSize / 2,
                        sidebar_with_animation_::kBadgeSize, sidebar_with_animation_::kBadgeSize));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(colors::kBadge));
        painter.drawEllipse(dot);
    }
    // Last, so neither shade, icon nor badge covers the ring.
    paintFocusRing(painter, rect(), metrics::kDialogRadius,
                   QColor::fromRgba(colors::kFocusRingOnDark));
}

SideBarHighlight::SideBarHighlight(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sideBarHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SideBarHighlight::setEntry(const SideBarItem& item, bool labelShown, const SideBarRow* row) {
    _item = item;
    _labelShown = labelShown;
    // Only read for its focus ring; refreshLook passes one of the sidebar's own rows.
    _row = row;
    update();
}

void SideBarHighlight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole box is filled with the accent, and the selected icon and label are drawn over it
    // in kSideBarSelected.
    sidebar_with_animation_::paintShade(painter, this, colors::kAccent);
    sidebar_with_animation_::paintEntry(painter, this, _item.iconSelected, _item.text, _labelShown,
                                        colors::kSideBarSelected);
    // A repaint of the row beneath repaints this box too, so the ring follows the row's focus.
    if (_row != nullptr && _row->focusRingShown()) {
        drawFocusRing(painter, rect(), metrics::kDialogRadius,
                      QColor::fromRgba(colors::kFocusRingOnDark));
    }
}

// Members are built in declaration order, so _highlight exists before _highlightAnimation animates
// its pos. The panelWidth that _widthAnimation drives is the Q_PROPERTY written by setPanelWidth.
SideBarAnimated::SideBarAnimated(std::vector<SideBarItem> items, double selectedIndex, OnTap onTap,
                                 QWidget* parent)
    : QWidget(parent),
      _items(std::move(items)),
      _selectedIndex(selectedIndex),
      _onTap(std::move(onTap)),
      _logo(new ImageView(
          sidebar_with_animation_::kLogo,
          QSize(sidebar_with_animation_::kLogoSize, sidebar_with_animation_::kLogoSize), this)),
      _highlight(new SideBarHighlight(this)),
      _expand(new sidebar_with_animation_::SideBarToggle(this)),
      _widthAnimation(new QPropertyAnimation(this, "panelWidth", this)),
      _highlightAnimation(new QPropertyAnimation(_highlight, "pos", this)) {
    // refreshLook and paintEvent index the selected and last rows, which an empty list would not
    // have.
    if (_items.empty()) {
        throw std::invalid_argument("Side bar Items Can't be empty");
    }
    setObjectName(QStringLiteral("sideBar"));
    for (QPropertyAnimation* animation : {_widthAnimation, _highlightAnimation}) {
        // Both animations take kAnimation (200 ms) at a linear pace, so width and highlight move
        // in step.
        animation->setDuration(static_cast<int>(kAnimation.count()));
        animation->setEasingCurve(QEasingCurve::Linear);
    }
    buildRows();
    // The toggle flips the state; setMinimized works out whether that actually widens the panel.
    connect(_expand, &QAbstractButton::clicked, this, [this] { setMinimized(!_minimized); });
    _menuClose =
        GlobalData::eventBus().on<MenuClose>([this](const MenuClose&) { setMinimized(true); });
    if (parent != nullptr) {
        // Watching the parent lets the panel follow its height and its edge when the parent is
        // resized or changes direction.
        parent->installEventFilter(this);
    }
    // Starts at the collapsed width without animation, placed at once on the parent's edge.
    setPanelWidth(kCollapsedWidth);
    refreshLook();
}

void SideBarAnimated::buildRows() {
    for (std::size_t i = 0; i < _items.size(); ++i) {
        auto* row = new SideBarRow(_items[i], this);
        row->setObjectName(QStringLiteral("sideBarItem%1").arg(i));
        const int index = static_cast<int>(i);
        // The index is captured by value, so each row's click reports its own position in the
        // list.
        connect(row, &QAbstractButton::clicked, this, [this, index] { moveToNewIndex(index); });
        _rows.push_back(row);
    }
    // Drawn over the rows, but takes no clicks.
    _highlight->raise();
}

void SideBarAnimated::setItems(std::vector<SideBarItem> items, double selectedIndex) {
    if (items.size() != _items.size()) {
        // Rows are built once in the constructor and only refilled here, so the count must stay
        // the same.
        throw std::invalid_argument("the sidebar keeps the number of its entries");
    }
    _items = std::move(items);
    for (std::size_t i = 0; i < _items.size(); ++i) {
        _rows[i]->setItem(_items[i]);
    }
    // Compared exactly: a change from 1.0 to 1.5 slides the highlight halfway to the next row
    // although refreshLook still checks row 1.
    const bool moved = selectedIndex != _selectedIndex;
    _selectedIndex = selectedIndex;
    // Rows and highlight show the new entries before the slide starts.
    refreshLook();
    if (moved) {
        slideHighlight();
    }
}

void SideBarAnimated::setToggleNames(const QString& expand, const QString& collapse) {
    static_cast<sidebar_with_animation_::SideBarToggle*>(_expand)->setNames(expand, collapse);
}

bool SideBarAnimated::expanded() const {
    // A window narrower than kCollapsedWidth never shows labels, even when not minimized.
    return !_minimized && window()->width() >= kCollapsedWidth;
}

void SideBarAnimated::moveToNewIndex(int index) {
    // Collapses before the callback, so the user's handler finds the panel already collapsing.
    setMinimized(true);
    if (_onTap) {
        _onTap(index);
    }
}

void SideBarAnimated::setMinimized(bool minimized) {
    _minimized = minimized;
    // Runs before the animation, so labels appear at the start of an expansion and vanish at the
    // start of a collapse.
    refreshLook();
    const int target = expanded() ? kExpandedWidth : kCollapsedWidth;
    // Stopped before width() is read, so a reversal mid-slide starts from the width reached, for
    // example 170 on the way from 85 to 260.
    _widthAnimation->stop();
    if (width() == target) {
        return;
    }
    _widthAnimation->setStartValue(width());
    _widthAnimation->setEndValue(target);
    _widthAnimation->start();
}

void SideBarAnimated::setPanelWidth(int width) {
    const QWidget* area = parentWidget();
    const int height = area != nullptr ? area->height() : this->height();
    // In right-to-left layouts the panel hugs the parent's right edge: a parent 1000 wide and a
    // width of 85 give x = 915.
    const int x = area != nullptr && area->isRightToLeft() ? area->width() - width : 0;
    // A change of size here reaches resizeEvent, so every animation step re-lays out the children.
    setGeometry(x, 0, width, height);
}

void SideBarAnimated::refreshLook() {
    const bool labels = expanded();
    // The checked row is the whole part of the index, kept in range: −0.5 floors to −1 and becomes
    // 0; 7.9 with five entries becomes 4.
    const auto selected = static_cast<std::size_t>(
        std::clamp(static_cast<int>(std::floor(_selectedIndex)), 0, int(_items.size()) - 1));
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        _rows[i]->setLabelShown(labels);
        _rows[i]->setChecked(i == selected);
    }
    _highlight->setEntry(_items[selected], labels, _rows[selected]);
    static_cast<sidebar_with_animation_::SideBarToggle*>(_expand)->setExpanded(labels);
    // Hidden when the window is narrower than the collapsed panel, where expanded() is false
    // anyway.
    _expand->setVisible(window()->width() >= kCollapsedWidth);
}

QRect SideBarAnimated::rowRect(int index) const {
    // Rows keep kInset on both sides, so their x is 12 in either direction; only their width
    // follows the panel.
    return sidebar_with_animation_::visual(
        this,
        QRect(sidebar_with_animation_::kInset,
              sidebar_with_animation_::kEntriesTop + index * sidebar_with_animation_::kRowStep,
              width() - 2 * sidebar_with_animation_::kInset, kItemHeight));
}

QPoint SideBarAnimated::highlightPosition() const {
    const QRect first = rowRect(0);
    return {first.x(),
            sidebar_with_animation_::kEntriesTop +
                static_cast<int>(std::lround(_selectedIndex * sidebar_with_animation_::kRowStep))};
}

void SideBarAnimated::slideHighlight() {
    _highlightAnimation->stop();
    // Starts from wherever the highlight is, so a new selection during a slide turns it without a
    // jump.
    _highlightAnimation->setStartValue(_highlight->pos());
    _highlightAnimation->setEndValue(highlightPosition());
    _highlightAnimation->start();
}

void SideBarAnimated::placeChildren() {
    // Centres the logo on the icons' column: x = 18 + 12 − 24 + 12 = 18, so its centre at 42
    // matches the icon centre at 12 + 18 + 12.
    _logo->move(
        sidebar_with_animation_::visual(
            this, QRect(sidebar_with_animation_::kIconOffset + sidebar_with_animation_::kInset -
                            sidebar_with_animation_::kLogoSize / 2 +
                            sidebar_with_animation_::kIconSize / 2,
                        sidebar_with_animation_::kLogoTop, sidebar_with_animation_::kLogoSize,
                        sidebar_with_animation_::kLogoSize))
            .topLeft());
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        _rows[i]->setGeometry(rowRect(static_cast<int>(i)));
    }
    // The width follows the panel at once; a slide under way keeps going from where it is.
    const QPoint target = highlightPosition();
    // Setting y while a slide runs would cut it short, so only a resting highlight moves straight
    // to the target.
    const int top =
        _highlightAnimation->state() == QAbstractAnimation::Running ? _highlight->y() : target.y();
    _highlight->setGeometry(target.x(), top, width() - 2 * sidebar_with_animation_::kInset,
                            kItemHeight);
    if (_highlightAnimation->state() == QAbstractAnimation::Running) {
        // The end is renewed in case the target moved since the slide began.
        _highlightAnimation->setEndValue(target);
    }
    // Centred within the collapsed width: 12 + (85 − 24 − 40) / 2 = 22 in integer division. In
    // right-to-left layouts the panel's x and the mirrored offset shift by the same amount, so the
    // button stays put on screen while the panel widens.
    const int toggleLeft =
        sidebar_with_animation_::kInset + (kCollapsedWidth - 2 * sidebar_with_animation_::kInset -
                                           sidebar_with_animation_::kToggleSize) /
                                              2;
    _expand->move(
        sidebar_with_animation_::visual(
            this, QRect(toggleLeft,
                        height() - sidebar_with_animation_::kToggleBottom -
                            sidebar_with_animation_::kToggleSize,
                        sidebar_with_animation_::kToggleSize, sidebar_with_animation_::kToggleSize))
            .topLeft());
}

bool SideBarAnimated::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange)) {
        // Keeps the current width; only the height and the edge follow the parent.
        setPanelWidth(width());
    }
    // Returns the base result, so the parent still receives every event.
    return QWidget::eventFilter(watched, event);
}

void SideBarAnimated::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(colors::kSideBar));
    // The gap before the last row is a hairline.
    const QRect last = rowRect(static_cast<int>(_rows.size()) - 1);
    const double y = last.top() - kItemGap / 2.0;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(colors::kSideBarDivider),
                        sidebar_with_animation_::kDividerThickness));
    painter.drawLine(QPointF(last.left(), y), QPointF(last.right(), y));
}

void SideBarAnimated::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every width step of the animation lands here, which keeps rows, highlight and toggle fitted
    // to the panel.
    placeChildren();
}

void SideBarAnimated::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // The edge the panel stands on and every mirrored child position depend on the direction,
        // so both are redone.
        setPanelWidth(width());
        placeChildren();
    }
}

}  // namespace tolvex
