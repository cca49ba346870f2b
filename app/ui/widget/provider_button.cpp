/*
 * Styles the provider button with a style sheet and paints it in two passes: the style draws only
 * the panel, then the button places its icon and elided text itself as one centred group, with
 * their sides swapped for right-to-left.
 */
#include "ui/widget/provider_button.h"

#include <algorithm>

#include <QIcon>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"

namespace tolvex {

ProviderButton::ProviderButton(const QString& objectName, const QString& icon, QWidget* parent)
    : QPushButton(parent) {
    setObjectName(objectName);
    setIcon(QIcon(icon));
    setIconSize(QSize(kIconSize, kIconSize));
    setFixedHeight(metrics::kFormControlHeight);
    setCursor(Qt::PointingHandCursor);
    // As the app's own buttons: a click does not take the focus, Tab does and shows it.
    setFocusPolicy(Qt::TabFocus);
    MyTextStyle::medium(colors::kText, type::kFixedControl).applyTo(this);
    // Each arg call fills the lowest-numbered placeholder still left, so %1 to %3 take the three
    // colours, %4 the radius, %5 and %6 the pressed and focus colours, and %7 the padding.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                 " border-radius: %4px; padding: 0 %7px; }"
                                 " QPushButton:pressed { background: %5; }"
                                 " QPushButton:focus { border: 2px solid %6; }")
                      .arg(colors::css(colors::kSurface), colors::css(colors::kText),
                           colors::css(colors::kOutline))
                      .arg(metrics::kCornerRadius)
                      .arg(colors::css(colors::kPressedFill), colors::css(colors::kFocusRing))
                      .arg(kPadding));
}

void ProviderButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The label is kept before the text and icon are cleared, so the style draws none of them with
    // its own alignment.
    const QString label = option.text;
    option.text.clear();
    option.icon = QIcon();
    // The panel as the style sheet draws it: fill, outline, pressed and focused looks.
    painter.drawControl(QStyle::CE_PushButton, option);

    // The room for the text is the width less both paddings, the icon and the gap, never negative:
    // a 200-wide button leaves 200 − 32 − 20 − 8 = 140.
    const int room = std::max(0, width() - 2 * kPadding - kIconSize - kGap);
    const QString text = fontMetrics().elidedText(label, Qt::ElideRight, room);
    const int textWidth = fontMetrics().horizontalAdvance(text);
    // Centres the icon, gap and text as one group: a 200-wide button with 100-pixel text starts it
    // at (200 − 128) / 2 = 36.
    const int start = (width() - (kIconSize + kGap + textWidth)) / 2;
    const bool rightToLeft = isRightToLeft();
    // The icon comes first in the reading direction: on the right of a right-to-left button.
    const int iconLeft = rightToLeft ? start + textWidth + kGap : start;
    const int textLeft = rightToLeft ? start : start + kIconSize + kGap;
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    icon().paint(&painter, QRect(iconLeft, (height() - kIconSize) / 2, kIconSize, kIconSize),
                 Qt::AlignCenter, mode);
    painter.setPen(option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                        QPalette::ButtonText));
    // The box is exactly the elided text's width, and AlignAbsolute keeps Qt from flipping the
    // left alignment on a right-to-left button.
    painter.drawText(QRect(textLeft, 0, textWidth, height()),
                     Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text);
}

}  // namespace tolvex
