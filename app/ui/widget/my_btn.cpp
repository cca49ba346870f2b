/*
 * Builds the dialogs' pill button as a FilledButton with the dialog look, a soft drop shadow, and
 * its clicks wired to the caller's callback.
 */
#include "ui/widget/my_btn.h"

#include <QGraphicsDropShadowEffect>

#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/widget/filled_button.h"

namespace tolvex {

QAbstractButton* buildCycleBtn(const QString& text, std::function<void()> onTap,
                               std::optional<QRgb> color, QWidget* parent) {
    auto* button =
        new FilledButton(text, looks::dialogPill(color.value_or(colors::kDialogButton)), parent);
    // The elevation of one: a shadow a pixel below, barely blurred.
    auto* shadow = new QGraphicsDropShadowEffect(button);
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor::fromRgba(colors::kShadow));
    button->setGraphicsEffect(shadow);
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [onTap = std::move(onTap)] { onTap(); });
    return button;
}

}  // namespace tolvex
