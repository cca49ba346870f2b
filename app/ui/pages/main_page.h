#pragma once

#include <chrono>
#include <vector>

#include "ui/pages/page.h"

#include "ui/widget/sidebar_with_animation.h"

namespace tolvex {

class CommonController;
class TabView;
class UserController;
class WindowTitleBar;

// The area beside the sidebar: a tap that no control inside it takes collapses the sidebar
// (MenuClose on the app's event bus).
class MenuCloseArea : public QWidget {
    Q_OBJECT

public:
    explicit MenuCloseArea(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The whole content of the main window inside a thin frame: the title bar, and below it the
// page view beside a strip kept free for the collapsed sidebar, with the sidebar drawn over
// them. The page view and the sidebar follow the common controller (which page, which entry);
// the sidebar's badge follows the user controller's unread messages. Shortly after it is
// built it starts the silent update check and the daily free-time check.
class MainPage : public Page {
    Q_OBJECT

public:
    // After the page is built, before the update and free-time checks.
    static constexpr std::chrono::milliseconds kFirstChecksDelay{10};

    MainPage(UserController& user, CommonController& common, QWidget* parent = nullptr);

    TabView* tabView() const { return _tabView; }
    SideBarAnimated* sideBar() const { return _sideBar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Takes the keyboard focus when the window has none that is shown, so that no button holds
    // it at start or on a new main page (Space would press it); the first Tab goes to the
    // first control.
    void showEvent(QShowEvent* event) override;
    // While the sidebar is expanded it lies over the page: Tab goes round its own controls, not
    // those hidden under it, and Escape collapses it.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildContent();
    std::vector<SideBarItem> sideBarItems() const;
    void retranslate() override;
    void refresh() override;
    void applyScale() override;

    UserController& _user;
    CommonController& _common;
    WindowTitleBar* _titleBar;
    QWidget* _strip = nullptr;
    TabView* _tabView = nullptr;
    SideBarAnimated* _sideBar = nullptr;
};

}  // namespace tolvex
