#include "ui/toast/toast_layer.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "controller/common_controller.h"
#include "generated/l10n.h"
#include "support/test_support.h"
#include "support/ui/window_fixture.h"
#include "ui/toast/loading_toast.h"

namespace tolvex {
namespace toast_layer_test_ {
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

// A screen reader hears a toast as an alert, in the words it shows (Qt tells it when the toast
// appears): a failure told only on screen passed unheard.
TEST_F(ToastLayerTest, ATextToastIsAnAlertInItsOwnWords) {
    const QString text = S::load(AppLocale(QStringLiteral("de"))).portUsedByAnotherProgram();
    window.toasts().showText(text, 1s);
    auto* toast = window.layers.findChild<QLabel*>(QStringLiteral("textToast"));
    ASSERT_NE(toast, nullptr);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(toast);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::AlertMessage);
    EXPECT_EQ(spoken->text(QAccessible::Name), text);
    EXPECT_FALSE(spoken->state().invisible);
}

// A toast asked for while the window is hidden (a connect in the background that failed) is
// shown once the window is, for its whole time; the same text asked for twice shows once.
TEST_F(ToastLayerTest, AToastAskedForWhileTheWindowIsHiddenShowsWhenItAppears) {
    const auto shownTexts = [this] {
        QStringList texts;
        for (const QLabel* toast : window.layers.findChildren<QLabel*>(QStringLiteral("textToast"))) {
            if (toast->isVisible()) {
                texts.append(toast->text());
            }
        }
        return texts;
    };
    window.layers.hide();
    window.toasts().showText(QStringLiteral("Port in use"), 100ms);
    window.toasts().showText(QStringLiteral("Port in use"), 100ms);
    window.toasts().showText(QStringLiteral("Connected"), 100ms);
    EXPECT_TRUE(window.layers.findChildren<QLabel*>(QStringLiteral("textToast")).isEmpty());

    window.layers.show();
    EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("Port in use"), QStringLiteral("Connected")}));
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.layers.findChildren<QLabel*>(QStringLiteral("textToast")).isEmpty();
    }));
}

TEST_F(ToastLayerTest, TextToastsShowMarkupAsTyped) {
    window.toasts().showText(QStringLiteral("<b>Server</b> busy"), 1s);
    auto* toast = window.layers.findChild<QLabel*>(QStringLiteral("textToast"));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->textFormat(), Qt::PlainText);
}

// A toast is as wide as its text on one line, up to most of the window, and wraps only beyond
// that, whatever the language: a box of its own narrow choosing put three lines over the button
// just pressed.
TEST_F(ToastLayerTest, ATextToastTakesItsTextsWidthUpToMostOfTheWindow) {
    const int maxWidth = window.layers.width() * 8 / 10;
    for (const CommonController::Language& language : CommonController::languageList()) {
        const S texts = S::load(AppLocale(language.type));
        for (const QString& text :
             {texts.usernameCanNotEmpty(), texts.copySuccessful(),
              texts.pleaseEnterYourEmailAddress(), texts.afterYourFriend()}) {
            SCOPED_TRACE(language.type.toStdString() + ": " + text.toStdString());
            window.toasts().showText(text, 1s);
            auto* toast = window.layers.findChild<QLabel*>(QStringLiteral("textToast"));
            ASSERT_NE(toast, nullptr);
            const QMargins margins = toast->contentsMargins();
            const int sides = margins.left() + margins.right();
            const QFontMetrics metrics(toast->font());
            const int oneLine = metrics.horizontalAdvance(text) + sides;
            const int lines =
                (toast->height() - margins.top() - margins.bottom() + metrics.leading()) /
                metrics.lineSpacing();

            EXPECT_LE(toast->width(), maxWidth);
            const QPoint inWindow = toast->mapTo(&window.layers, QPoint());
            EXPECT_GE(inWindow.x(), 0);
            EXPECT_LE(inWindow.x() + toast->width(), window.layers.width());
            if (oneLine <= maxWidth) {
                EXPECT_EQ(lines, 1);
                EXPECT_GE(toast->width(), oneLine);
            } else {
                // Wrapped, with the lines as long as the room allows.
                EXPECT_GE(lines, 2);
                EXPECT_GE(toast->width(), maxWidth * 9 / 10);
                EXPECT_LE(lines, oneLine / (maxWidth - sides) + 2);
            }
            delete toast;
        }
    }
}

}  // namespace
}  // namespace toast_layer_test_
}  // namespace tolvex
