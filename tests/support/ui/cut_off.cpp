#include "support/ui/cut_off.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/widget/elided_text.h"
#include "ui/widgets/progress_button.h"

namespace tolvex::test {

void expectNothingCutOff(const QWidget* root, const QWidget* window) {
    const QRect sides = window->rect();
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->objectName().isEmpty()) {
            continue;
        }
        SCOPED_TRACE(widget->objectName().toStdString());
        const QRect placed(widget->mapTo(window, QPoint(0, 0)), widget->size());
        EXPECT_GE(placed.left(), sides.left());
        EXPECT_LE(placed.right(), sides.right());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            } else {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                          label->contentsRect().width());
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
                   button != nullptr && qobject_cast<const ProgressButton*>(widget) == nullptr &&
                   qobject_cast<const ElidedText*>(widget) == nullptr) {
            // The state button takes the room there is; its label is drawn inside that.
            if (button->hasHeightForWidth()) {
                EXPECT_GE(button->height(), button->heightForWidth(button->width()));
            } else {
                EXPECT_GE(button->width(), button->sizeHint().width());
            }
        }
    }
}

}  // namespace tolvex::test
