#include "ui/style/scale.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/style/text_style.h"

namespace tolvex {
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

TEST(TextStyleTest, TheColourKeepsTheAlphaOfItsArgbNumber) {
    EXPECT_EQ(MyTextStyle::semiBold(0x80FF4D56, 14).color(), QColor(0xFF, 0x4D, 0x56, 0x80));
}

}  // namespace
}  // namespace tolvex
