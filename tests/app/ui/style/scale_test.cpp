#include "ui/style/scale.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/style/button_looks.h"
#include "ui/style/text_style.h"

namespace tolvex {
namespace scale_test_ {
namespace {

TEST(ScaleTest, SizesFollowTheWatchedWindowsWidth) {
    QWidget window;
    window.resize(980, 600);
    window.show();
    Scale::instance().watch(&window);
    QSignalSpy changes(&Scale::instance(), &Scale::changed);

    EXPECT_DOUBLE_EQ(Scale::u(100), 100);
    EXPECT_EQ(MyTextStyle::regular(0xFF000000, Scale::u(24)).font().pixelSize(), 24);

    window.resize(500, 700);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_DOUBLE_EQ(Scale::u(980), 500);
    EXPECT_NEAR(Scale::u(70), 35.71, 0.01);
    // Font sizes are whole pixels: 24 design units are 12.24 pixels at this width.
    EXPECT_EQ(MyTextStyle::medium(0xFF000000, Scale::u(24)).font().pixelSize(), 12);

    // A height-only resize leaves the factor, and the screens, alone.
    window.resize(500, 300);
    EXPECT_EQ(changes.size(), 1);
}

// Every page turns design units into whole pixels the same way, so a size is the same on every
// page: rounded, where truncating put some a pixel short.
TEST(ScaleTest, DesignUnitsBecomeWholePixelsByRounding) {
    QWidget window;
    window.resize(500, 700);
    Scale::instance().watch(&window);
    struct Case {
        double units;
        int pixels;
    };
    const Case cases[] = {
        {80, 41},  // 40.82
        {70, 36},  // 35.71
        {40, 20},  // 20.41
        {0.3, 1},  // a hairline keeps one pixel
        {0, 0},   {-40, -20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scale::px(c.units), c.pixels) << c.units << " design units";
    }
}

TEST(ButtonLooksTest, ScaledLooksFollowThePixelRuleAndFixedOnesDoNot) {
    QWidget window;
    window.resize(500, 700);
    Scale::instance().watch(&window);

    const ButtonLook scaled = looks::action({.height = 80, .textSize = 28});
    EXPECT_EQ(scaled.height, 41);
    EXPECT_EQ(scaled.text.font().pixelSize(), 14);
    EXPECT_NEAR(scaled.cornerRadius, Scale::u(8), 1e-9);

    const ButtonLook fixed = looks::accent(
        {.height = 40, .textSize = 15, .minimumWidth = 120, .pill = true, .fixed = true});
    EXPECT_EQ(fixed.height, 40);
    EXPECT_EQ(fixed.minimumWidth, 120);
    EXPECT_EQ(fixed.text.font().pixelSize(), 15);
    EXPECT_DOUBLE_EQ(fixed.cornerRadius, 20);
}

TEST(TextStyleTest, TheColourKeepsTheAlphaOfItsArgbNumber) {
    EXPECT_EQ(MyTextStyle::semiBold(0x80FF4D56, 14).color(), QColor(0xFF, 0x4D, 0x56, 0x80));
}

}  // namespace
}  // namespace scale_test_
}  // namespace tolvex
