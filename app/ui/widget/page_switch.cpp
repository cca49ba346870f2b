#include "ui/widget/page_switch.h"

#include <optional>
#include <utility>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>

#include "ui/widget/double_click.h"
#include "ui/widget/keyboard_focus.h"

namespace tolvex {
namespace page_switch_ {
namespace {

// One watcher of the presses the application's windows get, before any widget does: it knows
// the last press when a page comes, and keeps the rest of that click from the place the page
// comes in, the stack (where, while a pushed page slides in, the page below still shows).
class ClickRest : public QObject {
public:
    static ClickRest* instance() {
        static QPointer<ClickRest> watcher;
        if (watcher.isNull() && QCoreApplication::instance() != nullptr) {
            watcher = new ClickRest(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(watcher);
        }
        return watcher;
    }

    void keepFrom(QWidget* place) {
        _place = _last ? place : nullptr;
        if (_last) {
            _previous = *_last;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWindowType()) {
            return false;
        }
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                const ButtonPress press = ButtonPress::of(*static_cast<const QMouseEvent*>(event));
                _last = press;
                if (_place && press.continuesClick(_previous) && lands(press)) {
                    _previous = press;
                    _pressKept = true;
                    return true;
                }
                _place = nullptr;
                return false;
            }
            // Qt sends it right after the second press of a double-click.
            case QEvent::MouseButtonDblClick:
                return _pressKept;
            case QEvent::MouseButtonRelease:
                return std::exchange(_pressKept, false);
            default:
                return false;
        }
    }

private:
    using QObject::QObject;

    // Whether `press` reaches the place, and not what lies over it (the expanded sidebar).
    bool lands(const ButtonPress& press) const {
        const QWidget* under = QApplication::widgetAt(press.global.toPoint());
        return under != nullptr && (under == _place || _place->isAncestorOf(under));
    }

    std::optional<ButtonPress> _last;
    QPointer<QWidget> _place;
    ButtonPress _previous{};
    bool _pressKept = false;
};

}  // namespace
}  // namespace page_switch_

PageSwitch::PageSwitch(QStackedWidget& stack) : _stack(stack) {
    // Before the first switch, which needs the press that led to it.
    page_switch_::ClickRest::instance();
}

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
    if (page_switch_::ClickRest* watcher = page_switch_::ClickRest::instance()) {
        watcher->keepFrom(&_stack);
    }
}

}  // namespace tolvex
