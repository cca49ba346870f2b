#include "ui/widget/page_switch.h"

#include <QApplication>
#include <QStackedWidget>

#include "ui/widget/keyboard_focus.h"

namespace tolvex {

PageSwitch::PageSwitch(QStackedWidget& stack) : _stack(stack) {}

void PageSwitch::show(QWidget* page, QWidget* focusHolder) {
    QWidget* leaving = _stack.currentWidget();
    if (leaving == page) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    const bool focusGoesUnseen = focus != nullptr && leaving != nullptr &&
                                 leaving->isAncestorOf(focus) && !KeyboardFocus::shownOn(focus);
    if (focusGoesUnseen) {
        focus->clearFocus();
    }
    _stack.setCurrentWidget(page);
    if (focusGoesUnseen) {
        focusHolder->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace tolvex
