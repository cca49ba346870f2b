#pragma once

#include <optional>

#include <QAbstractButton>
#include <QAccessible>
#include <QColor>

#include "ui/style/colors.h"

class QPainter;
class QRectF;

namespace tolvex {

// The focus ring inside `area`, its corners rounded by `radius` (half the height draws a pill,
// or a circle for a square).
void drawFocusRing(QPainter& painter, const QRectF& area, double radius,
                   const QColor& colour = QColor::fromRgba(colors::kFocusRing));

// The base of the buttons the app draws itself. As on the platform, a click does not take the
// keyboard focus and Tab does; the focus ring shows only while the keyboard brought the focus
// here (or a key was pressed on it) and no click came since, so a click never leaves a ring
// behind and a keyboard user always sees where they are.
//
// Assistive technology hears it as one control of accessibleRole(), named by accessibleName()
// or else by its text; one that draws no text of its own is given a name by its owner.
class TapButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TapButton(QWidget* parent = nullptr);

    bool focusRingShown() const { return _keyboardFocus && hasFocus(); }

    // Unset: a button, or a check box while checkable.
    QAccessible::Role accessibleRole() const;
    void setAccessibleRole(QAccessible::Role role);

    // Checkable, with the check set by the owner alone: a click only reports clicked(). For a
    // control that shows a value its owner's controller holds (a row's mark, the selected
    // sidebar entry), which assistive technology then reads as checked or not.
    void setCheckedByOwner();

protected:
    // drawFocusRing, when the ring is shown. Subclasses call it after their content, so
    // nothing of theirs covers it.
    void paintFocusRing(QPainter& painter, const QRectF& area, double radius,
                        const QColor& colour = QColor::fromRgba(colors::kFocusRing)) const;

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override;

private:
    void setKeyboardFocus(bool keyboard);

    bool _keyboardFocus = false;
    bool _checkedByOwner = false;
    std::optional<QAccessible::Role> _accessibleRole;
};

}  // namespace tolvex
