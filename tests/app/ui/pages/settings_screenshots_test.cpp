/*
 * Takes pictures of each settings page in the English, German and Arabic cases of the parameter.
 * Each run seeds the bypass lists and the bypasser type, then sets the language before opening the
 * tab, so the first picture already shows that state. It then pushes each page, waits for what the
 * page loads, shoots it and pops back.
 */
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "common/global_data.h"
#include "controller/add_rule_controller.h"
#include "controller/add_website_controller.h"
#include "di/service_registry.h"
#include "settings_fixture.h"
#include "support/ui/screenshot.h"
#include "ui/pages/protocol_page.h"

namespace tolvex {
namespace {

using test::waitUntil;

// The settings tab's pages as a person sees them, in a language of each kind: English,
// German (long words) and Arabic (right to left). The pictures go to
// build/tests/screenshots/settings_<page>_<language>.png.
class SettingsScreenshots : public test::SettingsFixture,
                            public ::testing::WithParamInterface<const char*> {
protected:
    // Pending layout and paint are processed first, so the grab shows the settled page. For
    // example, page "list" under "de" gives settings_list_de.
    void shoot(const char* page) {
        QCoreApplication::processEvents();
        test::saveScreenshot(&_window->layers,
                             QStringLiteral("settings_%1_%2")
                                 .arg(QString::fromLatin1(page), QString::fromLatin1(GetParam())));
    }
    void scrollToEnd() {
        // Uses the first scroll area under the current page and moves its bar to the maximum, the
        // bottom of the list.
        auto* scroll = currentPage()->findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
};

TEST_P(SettingsScreenshots, EveryPageOfTheTab) {
    AppData& data = GlobalData::appData();
    data.bypassSiteList = {QStringLiteral("news.example.org"), QStringLiteral("mail.example.com"),
                           QStringLiteral("intranet.example.net")};
    data.bypassSubList = {QStringLiteral("netflix"), QStringLiteral("youtube")};
    // Set before the tab opens so the pages are drawn with this type.
    nodes().setBypasserType(1);
    useLanguage(GetParam());
    openSettings();
    shoot("list");
    scrollToEnd();
    shoot("list_end");

    pushed(QStringLiteral("/language"));
    shoot("language");
    routes().pop();

    pushed(QStringLiteral("/protocol"));
    // The protocol list fills after the push; shooting earlier would catch fewer than three cells.
    ASSERT_TRUE(
        waitUntil([this] { return currentPage()->findChildren<ProtocolCell*>().size() == 3; }));
    shoot("protocol");
    routes().pop();

    pushed(QStringLiteral("/bypasser"));
    shoot("bypasser");
    pushed(QStringLiteral("/addRule"), {{QStringLiteral("type"), 1}});
    auto* rules = ServiceRegistry::instance().find<AddRuleController>();
    // Waits until the pushed "type" argument of 1 has reached the controller, so the picture shows
    // that type.
    ASSERT_TRUE(waitUntil([rules] { return rules->type() == 1; }));
    shoot("rules");
    // Only the rules page is popped; the bypasser page stays below for the websites push.
    routes().pop();
    pushed(QStringLiteral("/addWebsite"), {{QStringLiteral("type"), 1}});
    auto* websites = ServiceRegistry::instance().find<AddWebsiteController>();
    ASSERT_TRUE(waitUntil([websites] { return websites->type() == 1; }));
    shoot("websites");
}

// Each instance is named by its language code, e.g. EveryPageOfTheTab/de.
INSTANTIATE_TEST_SUITE_P(Languages, SettingsScreenshots, ::testing::Values("en", "de", "ar"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tolvex
