#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

#include "di/service_registry.h"
#include "ui/pages/tab_pages.h"

namespace tolvex {
namespace missing_controller_test_ {
namespace {

// A tab built before start-up has put the controllers (or after a test left one out) fails at
// once with an error that names what is missing, instead of crashing later at first use. The
// pages are handed their controllers; the tab's line looks them up.
TEST(MissingControllerTest, BuildingATabNamesTheMissingController) {
    ServiceRegistry::instance().clear();
    struct Case {
        const char* key;
        // The controllers the tab's line looks up; the error names one of them.
        std::vector<std::string> needs;
    };
    const std::vector<std::string> userOnly{"tolvex::UserController"};
    const std::vector<std::string> all{"tolvex::UserController", "tolvex::NodeController",
                                       "tolvex::CommonController"};
    for (const Case& c : {Case{"home", all}, Case{"setting", all}, Case{"account", userOnly},
                          Case{"share", userOnly}, Case{"msg", userOnly}}) {
        SCOPED_TRACE(c.key);
        const auto& tabs = tabPages();
        const auto tab = std::find_if(tabs.begin(), tabs.end(), [&c](const TabPage& t) {
            return t.key == QLatin1String(c.key);
        });
        ASSERT_NE(tab, tabs.end());
        std::unique_ptr<QWidget> built;
        try {
            built.reset(tab->build(nullptr));
            FAIL() << "built without its controllers";
        } catch (const MissingServiceError& error) {
            const std::string what = error.what();
            EXPECT_TRUE(std::any_of(c.needs.begin(), c.needs.end(), [&what](const std::string& n) {
                return what.find(n) != std::string::npos;
            })) << what;
        }
    }
}

}  // namespace
}  // namespace missing_controller_test_
}  // namespace tolvex
