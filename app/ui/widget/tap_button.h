#pragma once

#include <QAbstractButton>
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
class TapButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TapButton(QWidget* parent = nullptr);

    bool focusRingShown() const { return _keyboardFocus && hasFocus(); }

protected:
    // drawFocusRing, when the ring is shown. Subclasses call it after their content, so
    // nothing of theirs covers it.
    void paintFocusRing(QPainter& painter, const QRectF& area, double radius,
                        const QColor& colour = QColor::fromRgba(colors::kFocusRing)) const;

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setKeyboardFocus(bool keyboard);

    bool _keyboardFocus = false;
};

}  // namespace tolvex
