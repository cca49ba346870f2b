#include "ui/toast/text_toast.h"

#include <algorithm>

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

#include "ui/style/colors.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/shown_as_accessible.h"

namespace tolvex {
namespace text_toast_ {
namespace {

// How a word-wrapped label lays out its plain text.
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

}  // namespace
}  // namespace text_toast_

TextToast::TextToast(const QString& text, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("textToast"));
    showAsAccessible(staticMetaObject, QAccessible::AlertMessage,
                     [](const QWidget& toast) { return static_cast<const QLabel&>(toast).text(); });
    // Toast texts come from the backend too (error messages); they are never markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(12, 8, 12, 8);
    MyTextStyle::regular(colors::kOnFill, type::kFixedBody).applyTo(this);
}

void TextToast::fitWithin(int maxWidth) {
    const QMargins margins = contentsMargins();
    const int sides = margins.left() + margins.right();
    const QRect room(0, 0, std::max(1, maxWidth - sides), QWIDGETSIZE_MAX);
    const int textWidth =
        fontMetrics().boundingRect(room, text_toast_::kTextFlags, text()).width();
    const int width = std::min(maxWidth, textWidth + sides);
    setFixedSize(width, heightForWidth(width));
}

void TextToast::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, QColor::fromRgba(colors::kToastPanel));
    }
    QLabel::paintEvent(event);
}

// Qt tells that it is shown; the alert is what a screen reader speaks at once, without the
// focus coming to it.
void TextToast::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace tolvex
