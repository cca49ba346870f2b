#pragma once

#include <functional>

#include <QPainter>
#include <QRectF>

#include "ui/style/colors.h"

class QWidget;

namespace tolvex {

// The focus ring inside `area`, its corners rounded by `radius` (half the height draws a pill,
// or a circle for a square).
void drawFocusRing(QPainter& painter, const QRectF& area, double radius,
                   const QColor& colour = QColor::fromRgba(colors::kFocusRing));

// The ring of a control that is a filled shape, whose fill may be of any tone and stand on any
// ground: the focus ring on the shape's edge, parted from the fill by a line of the ring's
// colour on dark grounds just inside it, so that one line stands out against the ground and
// one against the fill. A ring in the fill's text colour was white on white beside a green
// button.
void drawFocusRingOnFill(QPainter& painter, const QRectF& area, double radius);

// Whether the keyboard moved the focus onto a widget that gets it for `reason`: Tab, Backtab
// or a shortcut, and not Qt handing the focus on from a widget that was hidden or deleted (a
// page pushed or popped from the keyboard), which Qt does with Tab's reason. Asked while the
// focus-in event is delivered.
bool keyboardMovedFocus(Qt::FocusReason reason);

// Tab (`next`) or Backtab among the widgets inside `area` (and `area` itself) alone, in the order
// of the window's focus chain, round from its end to its start: for a layer that a person cannot
// see past, whose Tab must not reach what lies below it. Moves the focus with the key's reason
// and answers true, also when no widget there takes Tab.
bool moveTabFocusWithin(QWidget& area, bool next);

// Whether a control shows the focus ring: only while the keyboard brought the focus to it (or
// a key was pressed on it) and no mouse button was pressed since, anywhere in the application,
// so a click never leaves a ring behind (also where the click lands on a control that takes no
// focus, which leaves the focus where it was) and a keyboard user always sees where they are.
// The control forwards its focus, mouse and key events; each step answers whether the ring's
// state changed, so the control repaints. A press elsewhere repaints it through `repaint`.
class KeyboardFocus {
public:
    // Of `control`, which owns it.
    KeyboardFocus(const QWidget& control, std::function<void()> repaint);
    ~KeyboardFocus();
    KeyboardFocus(const KeyboardFocus&) = delete;
    KeyboardFocus& operator=(const KeyboardFocus&) = delete;

    // Whether `widget` holds the focus and shows the ring of a control that follows this rule.
    static bool shownOn(const QWidget* widget);

    bool shown() const;
    // The ring's state apart from whether the control has the focus now.
    bool byKeyboard() const { return _keyboard; }

    bool focusIn(Qt::FocusReason reason);
    bool focusOut(Qt::FocusReason reason);
    bool pressed() { return set(false); }
    bool keyPressed() { return set(true); }

private:
    class PressWatcher;
    static void watchPresses();

    bool set(bool keyboard);

    const QWidget& _control;
    std::function<void()> _repaint;
    bool _keyboard = false;
};

}  // namespace tolvex
