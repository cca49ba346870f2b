#pragma once

#include <QPointF>
#include <QtGlobal>

class QMouseEvent;

namespace tolvex {

// One press of a mouse button, as Qt weighs two of them for a double-click.
struct ButtonPress {
    quint64 timestamp = 0;
    QPointF global;
    Qt::MouseButton button = Qt::NoButton;

    static ButtonPress of(const QMouseEvent& event);

    // Whether Qt takes this press with `before` as a double-click: the same button, within the
    // platform's interval and distance.
    bool continuesClick(const ButtonPress& before) const;
};

}  // namespace tolvex
