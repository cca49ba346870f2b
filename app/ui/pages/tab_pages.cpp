#include "ui/pages/tab_pages.h"

#include "ui/pages/account_page.h"
#include "ui/pages/home_page.h"
#include "ui/pages/login_navigator.h"
#include "ui/pages/msg_page.h"
#include "ui/pages/setting_page.h"
#include "ui/pages/share_page.h"

namespace tolvex {

namespace {

template <typename Page>
QWidget* build(QWidget* parent) {
    return new Page(parent);
}

}  // namespace

// Each page's line stands on its own between comments, so that changes to different pages'
// lines merge without touching each other.
const std::vector<TabPage>& tabPages() {
    static const std::vector<TabPage> pages = {
        // The node list with the connect button.
        {QStringLiteral("home"), build<HomePage>},
        // The settings tab and its sub-pages.
        {QStringLiteral("setting"), build<SettingNavigator>},
        // The account tab of a registered user and its sub-pages.
        {QStringLiteral("account"), build<AccountNavigator>},
        // Refer friends and earn.
        {QStringLiteral("share"), build<SharePage>},
        // The sign-in tab and its sub-pages.
        {QStringLiteral("login"), build<LoginNavigator>},
        // The message centre, built afresh at every visit.
        {QStringLiteral("msg"), build<MsgPage>, false},
    };
    return pages;
}

}  // namespace tolvex
