/*
 * Drives each page's three hooks: a scale change runs applyScale() then refresh(), a language
 * change runs retranslate() then refresh(), and the first polish runs all three once.
 */
#include "ui/pages/page.h"

#include <QEvent>

#include "ui/style/scale.h"

namespace tolvex {

Page::Page(QWidget* parent) : QWidget(parent) {
    connect(&Scale::instance(), &Scale::changed, this, [this] {
        applyScale();
        refresh();
    });
}

void Page::scheduleRefresh() {
    if (_refreshQueued) {
        return;
    }
    _refreshQueued = true;
    QMetaObject::invokeMethod(this, &Page::flushRefresh, Qt::QueuedConnection);
}

void Page::flushRefresh() {
    // The flag drops before refresh() runs, so a request made during it queues one more pass.
    _refreshQueued = false;
    refresh();
}

bool Page::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Polish && !_firstPassDone) {
        _firstPassDone = true;
        retranslate();
        applyScale();
        refresh();
    }
    return handled;
}

void Page::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
}

}  // namespace tolvex
