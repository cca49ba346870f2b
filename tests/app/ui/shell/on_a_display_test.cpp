#include <memory>
#include <optional>

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include "bean/user_update.h"
#include "common/event_bus.h"
#include "common/global_data.h"
#include "controller/node_controller.h"
#include "di/service_registry.h"
#include "support/controllers/controller_test_base.h"
#include "tol_app.h"
#include "ui/shell/app_tray.h"
#include "ui/style/colors.h"

namespace tolvex {
namespace on_a_display_test_ {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// The root view on a real X display with a system tray, as scripts/on_xvfb gives it (CTest's
// "OnADisplay" runs these there); on any other platform they are skipped.
class OnADisplay : public test::ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        if (QGuiApplication::platformName() != u"xcb") {
            GTEST_SKIP() << "needs an X display with a tray: scripts/on_xvfb";
        }
        ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10s))
            << "no system tray on " << qgetenv("DISPLAY").toStdString();
    }
    void TearDown() override {
        _app.reset();
        if (auto* nodes = ServiceRegistry::instance().find<NodeController>()) {
            waitUntil([nodes] { return nodes->settled(); });
        }
        ControllerTestBase::TearDown();
    }

    TolApp& startApp() {
        TolAppSeams seams;
        seams.services = serviceSeams();
        seams.endProcess = [this](int code) { _exitCode = code; };
        _app = std::make_unique<TolApp>(std::move(seams));
        _app->start();
        _app->setUpWindow();
        EXPECT_TRUE(waitUntil([this] { return _app->ready(); }, 20s));
        return *_app;
    }

    std::unique_ptr<TolApp> _app;
    std::optional<int> _exitCode;
};

TEST_F(OnADisplay, InTheBackgroundOnlyTheTrayShowsUntilItsShowBringsUpTheWindow) {
    GlobalData::appData().background = true;
    TolApp& app = startApp();
    EXPECT_FALSE(app.window().isVisible());
    ASSERT_NE(app.tray(), nullptr);
    EXPECT_TRUE(app.tray()->icon().isVisible());
    // Embedded in the tray: it has a place on the screen.
    EXPECT_TRUE(waitUntil([&] { return !app.tray()->icon().geometry().isEmpty(); }, 5s));
    // What it draws from is of the tray's size, not the 1024-pixel file.
    const QIcon icon = app.tray()->icon().icon();
    EXPECT_FALSE(icon.pixmap(app.tray()->icon().geometry().size()).isNull());
    for (const QSize& size : icon.availableSizes()) {
        EXPECT_LE(size.width(), 88);
    }

    app.tray()->menu().showAction()->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window()));
    // What the X server shows of the window: the sidebar's panel at its left edge.
    QImage shown;
    ASSERT_TRUE(waitUntil(
        [&] {
            shown = app.window().screen()->grabWindow(app.window().winId()).toImage();
            return !shown.isNull() &&
                   shown.pixel(20, shown.height() / 2) == QColor::fromRgba(colors::kSideBar).rgb();
        },
        5s));
    EXPECT_EQ(shown.size(), TolApp::kWindowSize * app.window().devicePixelRatio());
}

TEST_F(OnADisplay, TheFirstActivationOfTheWindowAsksForNoSecondFetchOfTheAccount) {
    // A stored session: the user controller fetches the account and the messages as it starts.
    GlobalData::appData().token = QStringLiteral("stored-token");
    int refreshes = 0;
    const EventBus::Subscription counting =
        GlobalData::eventBus().on<UserUpdate>([&](const UserUpdate&) { ++refreshes; });
    TolApp& app = startApp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window()));
    // What a window manager does with a window that comes up; Xvfb runs none.
    app.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
    ASSERT_TRUE(
        waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 5s));
    // Where a refresh would have been heard.
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
}

TEST_F(OnADisplay, TheTraysExitClosesTheWindowAndEndsTheApp) {
    TolApp& app = startApp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window()));
    app.tray()->menu().exitAction()->trigger();
    EXPECT_FALSE(app.window().isVisible());
    ASSERT_TRUE(waitUntil([this] { return _exitCode.has_value(); }));
    EXPECT_EQ(*_exitCode, 0);
}

}  // namespace
}  // namespace on_a_display_test_
}  // namespace tolvex
