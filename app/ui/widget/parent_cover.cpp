/*
 * Resizes a widget to its parent's rectangle when it is created, and again on each resize of the
 * parent, through an event filter on the parent.
 */
#include "ui/widget/parent_cover.h"

#include <QEvent>
#include <QWidget>

namespace tolvex {

void ParentCover::apply(QWidget* widget) {
    new ParentCover(widget);
}

ParentCover::ParentCover(QWidget* widget) : QObject(widget), _widget(widget) {
    // The widget must already have a parent, since parentWidget() is dereferenced here and in
    // fit().
    widget->parentWidget()->installEventFilter(this);
    fit();
}

bool ParentCover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _widget->parentWidget() && event->type() == QEvent::Resize) {
        fit();
    }
    return QObject::eventFilter(watched, event);
}

void ParentCover::fit() {
    _widget->setGeometry(_widget->parentWidget()->rect());
}

}  // namespace tolvex
