/*
 * Shows one main-window tab page at a time, building each page the first time it is asked for and
 * keeping it in one slot per line of tabPages(). showPage gives the switch both the tab's widget
 * and the widget to show inside it. It then drops the page being left when that page's line is not
 * kept alive.
 */
#include "ui/pages/tab_view.h"

#include "ui/pages/tab_navigator.h"
#include "ui/pages/tab_pages.h"

namespace tolvex {

TabView::TabView(QWidget* parent) : QStackedWidget(parent), _pages(tabPages().size()) {
    setObjectName(QStringLiteral("pageView"));
}

void TabView::showPage(int index) {
    const auto& table = tabPages();
    // Out-of-range indexes and the page already shown are ignored, so a repeated tap builds
    // nothing.
    if (index < 0 || index >= static_cast<int>(table.size()) || index == _current) {
        return;
    }
    const auto wanted = static_cast<std::size_t>(index);
    if (!_pages[wanted]) {
        QWidget* page = table[wanted].build(this);
        page->setProperty("pageKey", table[wanted].key);
        addWidget(page);
        _pages[wanted] = page;
    }
    // A tab with routes shows the page on top of them.
    auto* routes = qobject_cast<TabNavigator*>(_pages[wanted].data());
    // For a navigator the switch receives the top of its route stack, so the tab reopens on the
    // sub-page it was left on.
    _switch.show(_pages[wanted], routes != nullptr ? routes->routes().currentWidget()
                                                   : _pages[wanted].data());
    // Runs while _current still names the page being left; a dropped slot is rebuilt by the next
    // showPage of that index.
    if (_current >= 0 && !table[static_cast<std::size_t>(_current)].keptAlive) {
        QWidget* left = _pages[static_cast<std::size_t>(_current)];
        if (left != nullptr) {
            removeWidget(left);
            // It may be the page whose button asked for this very switch.
            left->deleteLater();
        }
        _pages[static_cast<std::size_t>(_current)] = nullptr;
    }
    _current = index;
}

QWidget* TabView::page(int index) const {
    if (index < 0 || index >= static_cast<int>(_pages.size())) {
        return nullptr;
    }
    // Also null for a page never built, or dropped after it was left.
    return _pages[static_cast<std::size_t>(index)];
}

}  // namespace tolvex
