/*
 * Records a mouse press's time, screen position and button, and judges by Qt's style hints whether
 * two presses make a double-click.
 */
#include "ui/widget/double_click.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace tolvex {

ButtonPress ButtonPress::of(const QMouseEvent& event) {
    return {event.timestamp(), event.globalPosition(), event.button()};
}

bool ButtonPress::continuesClick(const ButtonPress& before) const {
    const QStyleHints* hints = QGuiApplication::styleHints();
    // The timestamp order is checked before subtracting, so an earlier press cannot wrap the
    // unsigned difference; 500 then 700 gives 200.
    return button == before.button && timestamp >= before.timestamp &&
           timestamp - before.timestamp <=
               static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
           (global - before.global).manhattanLength() <= hints->mouseDoubleClickDistance();
}

}  // namespace tolvex
