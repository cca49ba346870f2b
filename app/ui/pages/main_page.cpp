#include "ui/pages/main_page.h"


#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "bean/menu_close.h"
#include "common/global_data.h"
#include "common/navigation_root.h"
#include "controller/common_controller.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "ui/pages/main_page_view.h"
#include "ui/pages/window_title_bar.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"

namespace tolvex {
namespace {

// Room for the collapsed sidebar, in design units of the screen scaler.
constexpr double kStripWidth = 200;
constexpr int kFrame = 1;

QString uiIcon(const char* name) {
    return QStringLiteral(":/assets/images/ui/%1.svg").arg(QLatin1String(name));
}

}  // namespace

MenuCloseArea::MenuCloseArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("menuCloseArea"));
}

void MenuCloseArea::mousePressEvent(QMouseEvent* event) {
    event->accept();
    GlobalData::eventBus().fire(MenuClose{});
}

MainPage::MainPage(QWidget* parent)
    : Page(parent),
      _user(ServiceRegistry::instance().require<UserController>()),
      _common(ServiceRegistry::instance().require<CommonController>()) {
    setObjectName(QStringLiteral("mainPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
    column->setSpacing(0);
    column->addWidget(new WindowTitleBar(this));
    column->addWidget(buildContent(), 1);
    applyScale();
    connect(&_common, &CommonController::changed, this, &MainPage::refresh);
    connect(&_user, &UserController::changed, this, &MainPage::refresh);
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
    _strip = new QWidget(area);
    row->addWidget(_strip);
    _pageView = new MainPageView(area);
    row->addWidget(_pageView, 1);
    _pageView->showPage(_common.pageIndex());
    // Over the strip while collapsed, over the page view too while expanded.
    _sideBar = new SideBarAnimated(
        sideBarItems(), _common.itemIndex(), [this](int index) { _common.tapSidebarEntry(index); },
        content);
    _sideBar->raise();
    return content;
}

std::vector<SideBarItem> MainPage::sideBarItems() const {
    const S texts = S::of(NavigationRoot::context());
    return {
        {uiIcon("home_filled"), uiIcon("home_outlined"), texts.home()},
        {uiIcon("account_filled"), uiIcon("account_outlined"), texts.myAccount()},
        {uiIcon("share_filled"), uiIcon("share_outlined"), texts.referFriendsEarn()},
        {uiIcon("message_filled"), uiIcon("message_outlined"), texts.messageCenter(),
         _user.hasNewMsg()},
        {uiIcon("settings_filled"), uiIcon("settings_outlined"), texts.settings()},
    };
}

void MainPage::refresh() {
    _pageView->showPage(_common.pageIndex());
    _sideBar->setItems(sideBarItems(), _common.itemIndex());
}

// The sidebar's entries are the interface language's.
void MainPage::retranslate() {
    refresh();
}

void MainPage::applyScale() {
    _strip->setFixedWidth(static_cast<int>(Scale::u(kStripWidth)));
}

void MainPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // None, or the main page this one replaces (after an account deletion), on its way out.
    const QWidget* focus = window()->focusWidget();
    if (focus == nullptr || !focus->isVisible()) {
        setFocus(Qt::OtherFocusReason);
    }
}

void MainPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(colors::kWhite));
    painter.setPen(QColor::fromRgba(colors::kWindowFrame));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tolvex
