#include "ui/toast/toast_layer.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ui/window_fixture.h"
#include "ui/toast/loading_toast.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;

class ToastLayerTest : public ::testing::Test {
protected:
    QList<LoadingToast*> loadingToasts() const {
        return window.layers.findChildren<LoadingToast*>();
    }

    test::WindowFixture window;
};

TEST_F(ToastLayerTest, ALoadingToastEatsAClickMeantForThePageBelow) {
    window.toasts().showLoading();
    window.clickAt(window.centreOf(window.pageButton));
    EXPECT_EQ(window.pageClicks, 0);
}

TEST_F(ToastLayerTest, ClosingAllLoadingToastsEndsEachAndFreesThePage) {
    window.toasts().showLoading();
    window.toasts().showLoading();
    const auto shown = loadingToasts();
    ASSERT_EQ(shown.size(), 2);
    std::vector<QPointer<LoadingToast>> toasts(shown.begin(), shown.end());

    window.toasts().closeLoadingToasts();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(window.toasts().loadingToastCount(), 0);
    for (const auto& toast : toasts) {
        EXPECT_TRUE(toast.isNull());
    }
    window.clickAt(window.centreOf(window.pageButton));
    EXPECT_EQ(window.pageClicks, 1);
}

TEST_F(ToastLayerTest, ATextToastLetsClicksThroughAndGoesAfterItsTime) {
    window.toasts().showText(QStringLiteral("Copy successful"), 100ms);
    auto* toast = window.layers.findChild<QLabel*>(QStringLiteral("textToast"));
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->text(), QStringLiteral("Copy successful"));

    window.clickAt(window.centreOf(toast));
    window.clickAt(window.centreOf(window.pageButton));
    EXPECT_EQ(window.pageClicks, 1);

    QPointer<QLabel> shown = toast;
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return shown.isNull();
    }));
}

TEST_F(ToastLayerTest, TextToastsShowMarkupAsTyped) {
    window.toasts().showText(QStringLiteral("<b>Server</b> busy"), 1s);
    auto* toast = window.layers.findChild<QLabel*>(QStringLiteral("textToast"));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace tolvex
