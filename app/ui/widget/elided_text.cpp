#include "ui/widget/elided_text.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace tolvex {

ElidedText::ElidedText(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedText::setText(const QString& text) {
    if (text == _text) {
        return;
    }
    _text = text;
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
}

QString ElidedText::shownText() const {
    return fontMetrics().elidedText(_text, Qt::ElideRight, width());
}

QSize ElidedText::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(_text), metrics.height()};
}

QSize ElidedText::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Qt's painter takes the direction from each text; a date or an address in a
    // right-to-left page must still start at the right.
    painter.setLayoutDirection(layoutDirection());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shownText());
}

void ElidedText::mouseReleaseEvent(QMouseEvent* event) {
    if (_tappable && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        emit tapped();
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tolvex
