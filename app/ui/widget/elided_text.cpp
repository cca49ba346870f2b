/*
 * A button-based single line of text that elides on the right to fit its width. It reports its
 * whole text's width as its size hint and zero as its minimum, and it acts as a link only while
 * tappable.
 */
#include "ui/widget/elided_text.h"

#include <QFontMetrics>
#include <QPainter>

namespace tolvex {

ElidedText::ElidedText(QWidget* parent) : TapButton(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // clicked becomes tapped only while the line is tappable, so a click() call on an untappable
    // line emits nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_tappable) {
            emit tapped();
        }
    });
    // Sets the cursor, focus policy and accessible role for the untappable start; assigning the
    // member alone would leave the button's defaults in place.
    setTappable(false);
}

void ElidedText::setText(const QString& text) {
    // An unchanged text skips the relayout and the repaint.
    if (text == _text) {
        return;
    }
    _text = text;
    // The accessible name carries the whole text even when the line shows it cut.
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedText::setStyle(const MyTextStyle& style) {
    style.applyTo(this);
    updateGeometry();
    update();
}

void ElidedText::setTappable(bool tappable) {
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
    setAccessibleRole(tappable ? QAccessible::Link : QAccessible::StaticText);
}

QString ElidedText::shownText() const {
    return fontMetrics().elidedText(_text, Qt::ElideRight, width());
}

QSize ElidedText::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(_text), metrics.height()};
}

QSize ElidedText::minimumSizeHint() const {
    // A zero width lets the layout shrink the line to nothing while it keeps one line's height.
    return {0, fontMetrics().height()};
}

bool ElidedText::hitButton(const QPoint& position) const {
    return _tappable && TapButton::hitButton(position);
}

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Qt's painter takes the direction from each text; a date or an address in a
    // right-to-left page must still start at the right.
    painter.setLayoutDirection(layoutDirection());
    painter.setPen(palette().color(QPalette::WindowText));
    // AlignLeading puts the text at the right edge in a right-to-left layout.
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shownText());
    paintFocusRing(painter, rect(), 4);
}

}  // namespace tolvex
