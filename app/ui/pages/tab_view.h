#pragma once

#include <vector>

#include <QPointer>
#include <QStackedWidget>

namespace tolvex {

// The main window's page view: one page of mainPages() at a time, each built when it is first
// shown. A page kept alive stays, with its state, while others are shown; one that is not goes
// when it is left and is built afresh at its next visit.
class MainPageView : public QStackedWidget {
    Q_OBJECT

public:
    explicit MainPageView(QWidget* parent = nullptr);

    // Index into mainPages(); other indexes are ignored.
    void showPage(int index);
    int currentPageIndex() const { return _current; }
    // The page at `index` as it stands, none while it is not built.
    QWidget* page(int index) const;

private:
    std::vector<QPointer<QWidget>> _pages;
    int _current = -1;
};

}  // namespace tolvex
