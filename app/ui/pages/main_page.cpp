/*
 * Builds the main window's frame: a 1-pixel border, the window title bar and a content area. The
 * content holds a fixed-width strip and the tab view, with the animated sidebar floating above
 * both. The sidebar's entries come from CommonController::sidebarEntryKeys(), each matched to its
 * icon and label in kSideBarLooks. Page and entry selection go through the common controller, and
 * every change of the common or user controller re-selects the page and rebuilds the entries. Tab
 * focus and Escape are kept inside the sidebar while it is expanded.
 */
#include "ui/pages/main_page.h"

#include <algorithm>
#include <stdexcept>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "bean/menu_close.h"
#include "common/global_data.h"
#include "controller/common_controller.h"
#include "controller/user_controller.h"
#include "generated/l10n.h"
#include "ui/pages/tab_view.h"
#include "ui/pages/window_title_bar.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/widget/keyboard_focus.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace main_page_ {
namespace {

// Room for the collapsed sidebar, in design units of the screen scaler.
constexpr double kStripWidth = 200;
// This pixel margin leaves room for the border drawn in paintEvent.
constexpr int kFrame = 1;

QString uiIcon(const char* name, const char* fill) {
    return QStringLiteral(":/assets/images/ui/%1_%2.svg")
        .arg(QLatin1String(name), QLatin1String(fill));
}

// How each sidebar entry looks, by the key of CommonController::sidebarEntryKeys(); the order
// is the controller's.
struct SideBarLook {
    const char* key;
    const char* icon;
    // This is a member pointer into S, called on the current texts so that labels follow the
    // language.
    QString (S::*label)() const;
};

constexpr SideBarLook kSideBarLooks[] = {
    {"home", "home", &S::home},
    {"account", "account", &S::myAccount},
    {"share", "share", &S::referFriendsEarn},
    {"msg", "message", &S::messageCenter},
    {"setting", "settings", &S::settings},
};

const SideBarLook& sideBarLook(const QString& key) {
    const auto* look =
        std::find_if(std::begin(kSideBarLooks), std::end(kSideBarLooks),
                     [&key](const SideBarLook& l) { return key == QLatin1String(l.key); });
    // A key with no look throws std::logic_error instead of showing an entry without an icon.
    if (look == std::end(kSideBarLooks)) {
        throw std::logic_error("MainPage: the sidebar entry " + key.toStdString() +
                               " has no look");
    }
    return *look;
}

}  // namespace
}  // namespace main_page_

MenuCloseArea::MenuCloseArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("menuCloseArea"));
}

void MenuCloseArea::mousePressEvent(QMouseEvent* event) {
    // Any press on the content area is accepted and broadcast as MenuClose, for open menus to
    // close on.
    event->accept();
    GlobalData::eventBus().fire(MenuClose{});
}

MainPage::MainPage(UserController& user, CommonController& common, QWidget* parent)
    : Page(parent), _user(user), _common(common), _titleBar(new WindowTitleBar(this)) {
    setObjectName(QStringLiteral("mainPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(main_page_::kFrame, main_page_::kFrame, main_page_::kFrame,
                               main_page_::kFrame);
    column->setSpacing(0);
    column->addWidget(_titleBar);
    column->addWidget(buildContent(), 1);
    connect(&_common, &CommonController::changed, this, &MainPage::refresh);
    connect(&_user, &UserController::changed, this, &MainPage::refresh);
    // The update check and the free-time request wait for kFirstChecksDelay after construction,
    // not for the page to show.
    QTimer::singleShot(kFirstChecksDelay, this, [this] {
        _user.checkUpdate(false);
        _user.getFreeTime();
    });
}

QWidget* MainPage::buildContent() {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("mainContent"));
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* area = new MenuCloseArea(content);
    stack->addWidget(area);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The strip stays empty; it only reserves the collapsed sidebar's width so the tab view starts
    // beside it.
    _strip = new QWidget(area);
    row->addWidget(_strip);
    _tabView = new TabView(area);
    row->addWidget(_tabView, 1);
    _tabView->showPage(_common.pageIndex());
    // Over the strip while collapsed, over the page view too while expanded.
    _sideBar = new SideBarAnimated(
        sideBarItems(), _common.itemIndex(), [this](int index) { _common.tapSidebarEntry(index); },
        content);
    _sideBar->raise();
    return content;
}

std::vector<SideBarItem> MainPage::sideBarItems() const {
    const S texts = pageTexts();
    std::vector<SideBarItem> items;
    for (const QString& key : CommonController::sidebarEntryKeys()) {
        const main_page_::SideBarLook& look = main_page_::sideBarLook(key);
        // Only the "msg" entry can carry a badge, and only while the user has new messages.
        items.push_back({main_page_::uiIcon(look.icon, "filled"),
                         main_page_::uiIcon(look.icon, "outlined"), (texts.*look.label)(),
                         key == u"msg" && _user.hasNewMsg()});
    }
    return items;
}

void MainPage::retranslate() {
    const S texts = pageTexts();
    _titleBar->buttons()->setNames(texts.minimize(), texts.close());
    _sideBar->setToggleNames(texts.expandMenu(), texts.collapseMenu());
}

void MainPage::refresh() {
    _tabView->showPage(_common.pageIndex());
    _sideBar->setItems(sideBarItems(), _common.itemIndex());
}

void MainPage::applyScale() {
    _strip->setFixedWidth(Scale::px(main_page_::kStripWidth));
}

void MainPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // None, or the main page this one replaces (after an account deletion), on its way out.
    const QWidget* focus = window()->focusWidget();
    // Focus is taken only when nothing holds it, or when the holder is hidden.
    if (focus == nullptr || !focus->isVisible()) {
        setFocus(Qt::OtherFocusReason);
    }
}

bool MainPage::focusNextPrevChild(bool next) {
    // While the sidebar is expanded, Tab and Backtab cycle within it and never reach the page
    // beneath.
    if (_sideBar->expanded()) {
        return moveTabFocusWithin(*_sideBar, next);
    }
    return Page::focusNextPrevChild(next);
}

void MainPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && _sideBar->expanded()) {
        _sideBar->collapse();
        event->accept();
        return;
    }
    Page::keyPressEvent(event);
}

void MainPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(colors::kSurface));
    painter.setPen(QColor::fromRgba(colors::kWindowFrame));
    // The rectangle is shrunk by one pixel so that the 1-pixel outline lands on the last row and
    // column inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tolvex
