/*
 * Builds page factories whose every call makes a new centred plain-text label under the given
 * parent, saying that the named page is not built yet.
 */
#include "ui/pages/placeholder_page.h"

#include <QLabel>

#include "ui/style/colors.h"
#include "ui/style/text_style.h"

namespace tolvex {

std::function<QWidget*(QWidget* parent)> placeholderPage(QString pageName) {
    // The name is moved into the factory once and read by every call.
    return [pageName = std::move(pageName)](QWidget* parent) -> QWidget* {
        auto* label = new QLabel(parent);
        label->setObjectName(QStringLiteral("placeholderPage"));
        label->setTextFormat(Qt::PlainText);
        label->setText(QStringLiteral("%1 is not built yet").arg(pageName));
        label->setAlignment(Qt::AlignCenter);
        MyTextStyle::regular(colors::kCaptionGrey, 16).applyTo(label);
        return label;
    };
}

}  // namespace tolvex
