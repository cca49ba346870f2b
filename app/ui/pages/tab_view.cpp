#include "ui/pages/main_page_view.h"

#include "ui/pages/main_pages.h"

namespace tolvex {

MainPageView::MainPageView(QWidget* parent) : QStackedWidget(parent), _pages(mainPages().size()) {
    setObjectName(QStringLiteral("pageView"));
}

void MainPageView::showPage(int index) {
    const auto& table = mainPages();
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
    setCurrentWidget(_pages[wanted]);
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

QWidget* MainPageView::page(int index) const {
    if (index < 0 || index >= static_cast<int>(_pages.size())) {
        return nullptr;
    }
    return _pages[static_cast<std::size_t>(index)];
}

}  // namespace tolvex
