#pragma once

#include "ui/pages/page.h"

class QVBoxLayout;

namespace tolvex {

class PageTitleBar;

// The settings tab's pages are white and opaque: a pushed page slides in over the one below.
void giveOpaqueGround(QWidget* page);

// What every page pushed inside the settings tab shares: an opaque ground (it slides in over
// the page below), the title bar whose back control asks to leave, and the column below the bar.
class SettingSubPage : public Page {
    Q_OBJECT

protected:
    SettingSubPage(const QString& objectName, QWidget* parent);

    PageTitleBar* titleBar() const { return _bar; }
    // Where the page puts its body, below the bar.
    QVBoxLayout* column() const { return _column; }
    // A list of rows that scrolls under the bar and takes the rest of the height; the rows go
    // into the returned layout.
    QVBoxLayout* addScrollingList();

    // The column's margins; a page that scales more of its own calls this first.
    void applyScale() override;

private:
    PageTitleBar* _bar;
    QVBoxLayout* _column;
};

}  // namespace tolvex
