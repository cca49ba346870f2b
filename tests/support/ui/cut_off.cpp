/*
 * Checks a shown screen for text that does not fit. expectNothingCutOff goes through every shown,
 * named widget under the root. For each one it checks that the widget stays within the window's
 * left and right sides and that no painted text was cut with an ellipsis. It also checks that a
 * label or an ordinary button has the size its text asks for. Widgets that cut their text by
 * design, or whose own text already holds an ellipsis, are let through.
 */
#include "support/ui/cut_off.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/ui/shown_texts.h"
#include "ui/widget/elided_text.h"
#include "ui/widgets/progress_button.h"

namespace tolvex::test {
namespace {

// The texts a widget holds itself, which may hold an ellipsis of their own.
QStringList ownTexts(const QWidget* widget) {
    // Accessible name and tooltip count for every widget; a label, a button or a field adds its
    // own text on top.
    QStringList texts{widget->accessibleName(), widget->toolTip()};
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        texts << label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        texts << button->text();
    } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
        texts << field->text() << field->placeholderText();
    }
    return texts;
}

void expectNoTextCutByAnEllipsis(QWidget* widget) {
    const bool elidesByDesign = qobject_cast<const ElidedText*>(widget) != nullptr ||
                                qobject_cast<const QAbstractItemView*>(widget->parentWidget());
    if (elidesByDesign) {
        return;
    }
    const QChar ellipsis(0x2026);
    const QStringList own = ownTexts(widget);
    // When any own text holds an ellipsis, an ellipsis in the painted text is taken as meant, and
    // no painted text of that widget can fail.
    const bool ownHasOne =
        std::any_of(own.begin(), own.end(), [&](const QString& t) { return t.contains(ellipsis); });
    for (const QString& painted : paintedTexts(widget)) {
        EXPECT_TRUE(ownHasOne || !painted.contains(ellipsis)) << "cut: " << painted.toStdString();
    }
}

}  // namespace

void expectNothingCutOff(const QWidget* root, const QWidget* window) {
    const QRect sides = window->rect();
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        // Unnamed widgets are skipped, so every failure can carry the widget's name in its trace.
        if (!widget->isVisible() || widget->objectName().isEmpty()) {
            continue;
        }
        SCOPED_TRACE(widget->objectName().toStdString());
        // The widget's rectangle in the window's coordinates; only the left and right sides are
        // checked against the window.
        const QRect placed(widget->mapTo(window, QPoint(0, 0)), widget->size());
        EXPECT_GE(placed.left(), sides.left());
        EXPECT_LE(placed.right(), sides.right());
        expectNoTextCutByAnEllipsis(const_cast<QWidget*>(widget));
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->wordWrap()) {
                // A wrapping label must be at least as high as its text needs at its present
                // width; a single-line label must hold its whole text in its contents width.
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
                // A button whose height depends on its width is checked for height; any other
                // button must be at least as wide as its size hint.
                EXPECT_GE(button->height(), button->heightForWidth(button->width()));
            } else {
                EXPECT_GE(button->width(), button->sizeHint().width());
            }
        }
    }
}

}  // namespace tolvex::test
