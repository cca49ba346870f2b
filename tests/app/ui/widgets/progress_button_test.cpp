/*
 * Tests ProgressButton, whose state drives its width, fill colour, label opacity and spinner
 * through animations. One settings() value configures both tests: loading is the only narrow state
 * (300 wide, with a spinner), the others are 400 wide, and each change takes 500 ms. The first
 * test walks idle, loading, success, idle and polls with waitUntil until each animation ends. The
 * second checks presses in every state and that repeating the current state leaves the settled
 * look.
 */
#include "ui/widgets/progress_button.h"

#include <algorithm>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/style/colors.h"

namespace tolvex {
namespace progress_button_test_ {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// fail has no label and no colour here, yet the second test still sets it and expects a press to
// count.
ProgressButton::Settings settings() {
    return {.labels = {{ButtonState::idle, QStringLiteral("Go")},
                       {ButtonState::loading, QStringLiteral("Going")},
                       {ButtonState::success, QStringLiteral("Stop")}},
            .labelStyle = MyTextStyle::medium(colors::kOnFill, 16),
            .colors = {{ButtonState::idle, colors::kAccent},
                       {ButtonState::loading, colors::kAccent},
                       {ButtonState::success, colors::kStop}},
            .narrowWidth = 300,
            .fullWidth = 400,
            .radius = 30,
            .height = 53,
            .spinnerSize = 35,
            .narrowStates = {ButtonState::loading},
            .duration = 500ms};
}

TEST(ProgressButtonTest, AChangeOfStateAnimatesWidthColourAndLabel) {
    ProgressButton button(settings(), ButtonState::idle);
    button.resize(button.sizeHint());
    EXPECT_EQ(button.sizeHint(), QSize(400, 53));
    EXPECT_EQ(button.fill(), QColor::fromRgba(colors::kAccent));
    EXPECT_EQ(button.labelOpacity(), 1);

    // Narrow: the spinner and the label at once, the box shrinking to its narrow width.
    button.setState(ButtonState::loading);
    EXPECT_TRUE(button.showsSpinner());
    EXPECT_EQ(button.text(), QStringLiteral("Going"));
    EXPECT_EQ(button.labelOpacity(), 1);
    // The width reaches 300 only once the shrink animation ends, so it is polled rather than read
    // at once.
    ASSERT_TRUE(waitUntil([&] { return button.sizeHint().width() == 300; }));

    // Back to a full state: the label waits for the colour to arrive, then fades in.
    button.setState(ButtonState::success);
    EXPECT_FALSE(button.showsSpinner());
    EXPECT_EQ(button.labelOpacity(), 0);
    EXPECT_EQ(button.fill(), QColor::fromRgba(colors::kAccent));
    ASSERT_TRUE(waitUntil([&] { return button.fill() == QColor::fromRgba(colors::kStop); }));
    // By the time the colour has arrived, the width is expected to have grown back to the full
    // 400.
    EXPECT_EQ(button.sizeHint().width(), 400);
    ASSERT_TRUE(waitUntil([&] { return button.labelOpacity() == 1; }));

    // Between two full states the label fades out while the colour moves, and back in.
    button.setState(ButtonState::idle);
    // Keeps the lowest opacity seen across polls; only 0 shows that the label fully faded out, not
    // merely dimmed.
    double faintest = 1;
    ASSERT_TRUE(waitUntil([&] {
        faintest = std::min(faintest, button.labelOpacity());
        return button.fill() == QColor::fromRgba(colors::kAccent) && button.labelOpacity() == 1;
    }));
    EXPECT_EQ(faintest, 0);
}

TEST(ProgressButtonTest, TheSameStateAgainChangesNothingAndEveryStateTakesPresses) {
    ProgressButton button(settings(), ButtonState::idle);
    button.resize(button.sizeHint());
    QSignalSpy presses(&button, &QAbstractButton::clicked);
    for (const ButtonState state :
         {ButtonState::idle, ButtonState::loading, ButtonState::success, ButtonState::fail}) {
        button.setState(state);
        QTest::mouseClick(&button, Qt::LeftButton);
    }
    EXPECT_EQ(presses.count(), 4);

    // Built directly in success, so no animation runs; repeating that state must keep the finished
    // fill, opacity and width.
    ProgressButton settled(settings(), ButtonState::success);
    settled.setState(ButtonState::success);
    EXPECT_EQ(settled.fill(), QColor::fromRgba(colors::kStop));
    EXPECT_EQ(settled.labelOpacity(), 1);
    EXPECT_EQ(settled.sizeHint().width(), 400);
}

}  // namespace
}  // namespace progress_button_test_
}  // namespace tolvex
