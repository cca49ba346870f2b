#include "ui/shell/screenshot_tour.h"

#include <memory>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "controller/node_controller.h"
#include "di/service_registry.h"
#include "support/controllers/controller_test_base.h"
#include "tol_app.h"

namespace tolvex {
namespace screenshot_tour_test_ {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class ScreenshotTourTest : public test::ControllerTestBase {
protected:
    // The tour is dropped before the app it follows. Any node controller still registered is then
    // waited on until settled, before the base class tears down.
    void TearDown() override {
        _tour.reset();
        _app.reset();
        if (auto* nodes = ServiceRegistry::instance().find<NodeController>()) {
            waitUntil([nodes] { return nodes->settled(); });
        }
        ControllerTestBase::TearDown();
    }

    std::unique_ptr<TolApp> _app;
    std::unique_ptr<ScreenshotTour> _tour;
};

TEST_F(ScreenshotTourTest, ItPhotographsTheMainPageWithItsDataAndEachSideBarPageThenEnds) {
    VpnNode node;
    node.id = 7;
    node.area = QStringLiteral("nl");
    node.name = QStringLiteral("Amsterdam 1");
    answer("/v2/vpn/node/list", {{"list", Json::array({node.toJson()})}});
    std::optional<int> code;
    TolAppSeams seams;
    seams.services = serviceSeams();
    // The hook records the exit code instead of ending the test process, so the test can wait for
    // the tour to finish.
    seams.endProcess = [&code](int c) { code = c; };
    _app = std::make_unique<TolApp>(std::move(seams));
    QTemporaryDir folder;
    _tour = std::make_unique<ScreenshotTour>(folder.path(), _app->endProcess());
    _tour->follow(*_app);
    _app->start();
    _app->setUpWindow();

    // The whole tour must end within 60 seconds.
    ASSERT_TRUE(waitUntil([&] { return code.has_value(); }, 60s));
    EXPECT_EQ(*code, 0);
    QStringList names;
    for (const QString& path : _tour->written()) {
        names << QFileInfo(path).fileName();
        const QImage picture(path);
        // Each picture is checked against the window's logical size scaled by its pixel ratio, so
        // a ratio of 2 doubles both sides.
        EXPECT_EQ(picture.size(), TolApp::kWindowSize * _app->window().devicePixelRatio())
            << path.toStdString();
    }
    EXPECT_EQ(names,
              QStringList({QStringLiteral("01-home.png"), QStringLiteral("02-login.png"),
                           QStringLiteral("03-share.png"), QStringLiteral("04-msg.png"),
                           QStringLiteral("05-setting.png"), QStringLiteral("06-sidebar.png")}));
    // Only the six pictures are written to the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 6);
}

}  // namespace
}  // namespace screenshot_tour_test_
}  // namespace tolvex
