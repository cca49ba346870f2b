#include "ui/widget/scroll_area_focus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScrollArea>

#include "ui/widget/keyboard_focus.h"

namespace tolvex {
namespace scroll_area_focus_ {
namespace {

constexpr char kFollows[] = "tolvexFollowsKeyboardFocus";

// A widget hears of its own focus only, so one watcher of the application sees each widget
// the keyboard moves to and scrolls it into view in every area around it that asked.
class FocusWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType() &&
            keyboardMovedFocus(static_cast<QFocusEvent*>(event)->reason())) {
            auto* widget = static_cast<QWidget*>(watched);
            for (QWidget* above = widget->parentWidget(); above != nullptr;
                 above = above->parentWidget()) {
                auto* area = qobject_cast<QScrollArea*>(above);
                if (area != nullptr && area->property(kFollows).toBool()) {
                    area->ensureWidgetVisible(widget);
                }
            }
        }
        return false;
    }
};

void watchFocus() {
    static const bool watching = [] {
        QCoreApplication* app = QCoreApplication::instance();
        app->installEventFilter(new FocusWatcher(app));
        return true;
    }();
    (void)watching;
}

}  // namespace
}  // namespace scroll_area_focus_

void followKeyboardFocus(QScrollArea* area) {
    scroll_area_focus_::watchFocus();
    area->setFocusPolicy(Qt::NoFocus);
    area->setProperty(scroll_area_focus_::kFollows, true);
}

}  // namespace tolvex
