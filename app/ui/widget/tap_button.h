#pragma once

#include <optional>

#include <QAbstractButton>
#include <QAccessible>
#include <QColor>

#include "ui/style/colors.h"
#include "ui/widget/double_click.h"
#include "ui/widget/keyboard_focus.h"

namespace tolvex {

// The base of the buttons the app draws itself. As on the platform, a click does not take the
// keyboard focus and Tab does; the focus ring shows as KeyboardFocus says.
//
// Assistive technology hears it as one control of accessibleRole(), named by accessibleName()
// or else by its text; one that draws no text of its own is given a name by its owner.
class TapButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TapButton(QWidget* parent = nullptr);

    bool focusRingShown() const { return _focus.shown(); }
    // Whether the keyboard brought the focus the button holds in its window: the ring shows
    // while the window is active.
    bool focusCameByKeyboard() const { return _focus.byKeyboard(); }
    // Takes the focus as if the keyboard had moved it here, also in a window that is not active
    // now (whose focus a reason of the keyboard's would not reach): the ring shows.
    void takeKeyboardFocus();

    // Unset: a button, or a check box while checkable.
    QAccessible::Role accessibleRole() const;
    void setAccessibleRole(QAccessible::Role role);

    // Checkable, with the check set by the owner alone: a click only reports clicked(). For a
    // control that shows a value its owner's controller holds (a row's mark, the selected
    // sidebar entry), which assistive technology then reads as checked or not.
    void setCheckedByOwner();

    // A press that makes a double-click with the press before it on this button (and every
    // press after it that goes on doing so) is the rest of that one tap: a person double-clicks
    // a button to press it once. For a button whose second press would undo the first.
    void setDoubleClickIsOneTap();

protected:
    // drawFocusRing, when the ring is shown. Subclasses call it after their content, so
    // nothing of theirs covers it.
    void paintFocusRing(QPainter& painter, const QRectF& area, double radius,
                        const QColor& colour = QColor::fromRgba(colors::kFocusRing)) const;
    // drawFocusRingOnFill, when the ring is shown: for a button that is a filled shape.
    void paintFocusRingOnFill(QPainter& painter, const QRectF& area, double radius) const;

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override;

private:
    void repaintWhen(bool changed);

    KeyboardFocus _focus{*this, [this] { update(); }};
    bool _checkedByOwner = false;
    bool _doubleClickIsOneTap = false;
    // The last press on the button, while double-clicks are one tap.
    std::optional<ButtonPress> _lastPress;
    bool _restOfTap = false;
    std::optional<QAccessible::Role> _accessibleRole;
};

}  // namespace tolvex
