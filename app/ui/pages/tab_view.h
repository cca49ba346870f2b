#pragma once

#include <vector>

#include <QPointer>
#include <QStackedWidget>

#include "ui/widget/page_switch.h"

namespace tolvex {

// The main window's tab view, the page view that the sidebar switches: one of tabPages() at a
// time, each built when it is first shown. A page kept alive stays, with its state, while others
// are shown; one that is not goes when it is left and is built afresh at its next visit.
class TabView : public QStackedWidget {
    Q_OBJECT

public:
    explicit TabView(QWidget* parent = nullptr);

    // Index into tabPages(); other indexes are ignored.
    void showPage(int index);
    int currentPageIndex() const { return _current; }
    // The page at `index` as it stands, none while it is not built.
    QWidget* page(int index) const;

private:
    std::vector<QPointer<QWidget>> _pages;
    int _current = -1;
    PageSwitch _switch{*this};
};

}  // namespace tolvex
