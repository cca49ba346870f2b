#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QVariantMap>

#include "channel/clash_core_status.h"
#include "common/json.h"
#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "support/ui/page_test_base.h"
#include "support/ui/test_nodes.h"
#include "ui/nav/route_stack.h"
#include "ui/nav/window_shell.h"
#include "ui/pages/main_page.h"

namespace tolvex::test {

// The app's 500 x 700 window as a signed-in user sees it, over the real controllers and the
// real shell (so a language change relabels every screen in place): an account with three
// devices and two messages, one of them unread, and a node list of five countries and the Auto
// Select node, Tokyo 01 selected. Toasts are recorded, not shown.
class AppWindowTestBase : public PageTestBase {
public:
    // The node list, as the window shows it.
    static const std::vector<TestNode> kNodes;

protected:
    static constexpr char kNodeList[] = "/v2/vpn/node/list";
    static constexpr char kQrCode[] = "/v1/getLoginQrCode";

    void SetUp() override;
    void TearDown() override;

    // Lets every slide, fade and width change in the window end, the pages take in what was
    // posted or timed to them at once (a coalesced refresh, a layout), which may start another,
    // and the pages a pop let go be gone.
    void settle();
    void toPage(const char* key);
    // The route stack of the tab `Navigator`.
    template <typename Navigator>
    RouteStack& routesOf() {
        auto* navigator = _page->findChild<Navigator*>();
        EXPECT_NE(navigator, nullptr);
        return navigator->routes();
    }
    // Shows the connection `status` and waits until the button has arrived at its look.
    void showStatus(ClashCoreStatus status);
    // Scrolls the shown page's list to its end, or back to its top.
    void scrollShownList(bool toEnd);

    NodeController& nodes();
    CommonController& common();

    std::unique_ptr<WindowShell> _shell;
    MainPage* _page = nullptr;
};

}  // namespace tolvex::test
