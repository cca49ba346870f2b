#include "ui/pages/tab_pages.h"

#include <algorithm>
#include <stdexcept>

#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "ui/pages/account_page.h"
#include "ui/pages/home_page.h"
#include "ui/pages/login_navigator.h"
#include "ui/pages/msg_page.h"
#include "ui/pages/setting_page.h"
#include "ui/pages/share_page.h"

namespace tolvex {

namespace tab_pages_ {
namespace {

template <typename Page>
QWidget* build(QWidget* parent) {
    return new Page(parent);
}

// A page that shows the user's account and nothing else.
template <typename Page>
QWidget* buildOnUser(QWidget* parent) {
    return new Page(ServiceRegistry::instance().require<UserController>(), parent);
}

QWidget* buildHome(QWidget* parent) {
    ServiceRegistry& registry = ServiceRegistry::instance();
    return new HomePage(registry.require<UserController>(), registry.require<NodeController>(),
                        registry.require<CommonController>(), parent);
}

// The lines in the page view's order, so that no line depends on where it stands. A page the
// controller lists without a line here, or a line for no page of it, stops the start at once.
std::vector<TabPage> inPageOrder(std::vector<TabPage> lines) {
    std::vector<TabPage> ordered;
    for (const QString& key : CommonController::pageKeys()) {
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&key](const TabPage& page) { return page.key == key; });
        if (line == lines.end()) {
            throw std::logic_error("tabPages: no line builds the page " + key.toStdString());
        }
        ordered.push_back(std::move(*line));
        lines.erase(line);
    }
    if (!lines.empty()) {
        throw std::logic_error("tabPages: " + lines.front().key.toStdString() +
                               " is none of CommonController's pages");
    }
    return ordered;
}

}  // namespace
}  // namespace tab_pages_

// Each page's line stands on its own between comments, so that changes to different pages'
// lines merge without touching each other.
const std::vector<TabPage>& tabPages() {
    static const std::vector<TabPage> pages = tab_pages_::inPageOrder({
        // The node list with the connect button.
        {QStringLiteral("home"), tab_pages_::buildHome},
        // The settings tab and its sub-pages.
        {QStringLiteral("setting"), tab_pages_::build<SettingNavigator>},
        // The account tab of a registered user and its sub-pages.
        {QStringLiteral("account"), tab_pages_::buildOnUser<AccountNavigator>},
        // Refer friends and earn.
        {QStringLiteral("share"), tab_pages_::buildOnUser<SharePage>},
        // The sign-in tab and its sub-pages.
        {QStringLiteral("login"), tab_pages_::build<LoginNavigator>},
        // The message centre, built afresh at every visit.
        {QStringLiteral("msg"), tab_pages_::buildOnUser<MsgPage>, false},
    });
    return pages;
}

}  // namespace tolvex
