#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include <gtest/gtest.h>

#include "di/service_registry.h"
#include "ui/dialog/premium_dialog.h"
#include "ui/dialog/reward_dialog.h"
#include "ui/pages/account_page.h"
#include "ui/pages/bypasser_page.h"
#include "ui/pages/device_page.h"
#include "ui/pages/home_page.h"
#include "ui/pages/language_page.h"
#include "ui/pages/main_page.h"
#include "ui/pages/msg_page.h"
#include "ui/pages/protocol_page.h"
#include "ui/pages/setting_page.h"
#include "ui/pages/share_page.h"
#include "ui/pages/sign_page.h"

namespace tolvex {
namespace {

struct Screen {
    const char* name;
    std::function<QWidget*()> build;
    // The controller that the screen asks for first, which its error names.
    const char* firstNeed;
};

template <typename W>
Screen screen(const char* name, const char* firstNeed) {
    return {name, [] { return new W; }, firstNeed};
}

// A screen built before start-up has put the controllers (or after a test left one out) fails
// at once with an error that names what is missing, instead of crashing later at first use.
class MissingControllerTest : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override { ServiceRegistry::instance().clear(); }
};

TEST_P(MissingControllerTest, BuildingTheScreenNamesTheMissingController) {
    const Screen& screen = GetParam();
    std::unique_ptr<QWidget> built;
    try {
        built.reset(screen.build());
        FAIL() << screen.name << " was built without its controllers";
    } catch (const MissingServiceError& error) {
        EXPECT_NE(std::string(error.what()).find(screen.firstNeed), std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryScreenThatNeedsOne, MissingControllerTest,
    ::testing::Values(screen<HomePage>("HomePage", "tolvex::UserController"),
                      screen<MainPage>("MainPage", "tolvex::UserController"),
                      screen<SettingPage>("SettingPage", "tolvex::UserController"),
                      screen<LanguagePage>("LanguagePage", "tolvex::CommonController"),
                      screen<ProtocolPage>("ProtocolPage", "tolvex::NodeController"),
                      screen<BypasserPage>("BypasserPage", "tolvex::NodeController"),
                      screen<AccountNavigator>("AccountNavigator", "tolvex::UserController"),
                      screen<AccountPage>("AccountPage", "tolvex::UserController"),
                      screen<DevicePage>("DevicePage", "tolvex::UserController"),
                      screen<MsgPage>("MsgPage", "tolvex::UserController"),
                      screen<SharePage>("SharePage", "tolvex::UserController"),
                      Screen{"SignPage", [] { return new SignPage({}); },
                             "tolvex::UserController"},
                      screen<PremiumDialog>("PremiumDialog", "tolvex::UserController"),
                      Screen{"RewardDialog", [] { return new RewardDialog(0); },
                             "tolvex::UserController"}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvex
