#include "ui/pages/main_pages.h"

#include "ui/pages/placeholder_page.h"

namespace tolvex {

// Each page's line stands on its own between comments, so that changes to different pages'
// lines merge without touching each other. A page not built yet says so on screen.
const std::vector<MainPageSlot>& mainPages() {
    static const std::vector<MainPageSlot> pages = {
        // The node list with the connect button.
        {QStringLiteral("home"), placeholderPage(QStringLiteral("Home"))},
        // The settings tab and its sub-pages.
        {QStringLiteral("setting"), placeholderPage(QStringLiteral("Settings"))},
        // The account tab of a registered user and its sub-pages.
        {QStringLiteral("account"), placeholderPage(QStringLiteral("Account"))},
        // Refer friends and earn.
        {QStringLiteral("share"), placeholderPage(QStringLiteral("Referral"))},
        // The sign-in tab and its sub-pages.
        {QStringLiteral("login"), placeholderPage(QStringLiteral("Sign-in"))},
        // The message centre, built afresh at every visit.
        {QStringLiteral("msg"), placeholderPage(QStringLiteral("Messages")), false},
    };
    return pages;
}

}  // namespace tolvex
