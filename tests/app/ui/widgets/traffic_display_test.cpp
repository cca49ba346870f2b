/*
 * Checks that TrafficDisplay shows a speed with one decimal and its unit right after it, with no
 * space. This is tested through the static speedText and through an instance's upload and download
 * texts before and after setSample.
 */
#include "ui/widgets/traffic_display.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace tolvex {
namespace traffic_display_test_ {
namespace {

TEST(TrafficDisplayTest, ASpeedHasOneDecimalAndItsUnitRightAfterIt) {
    struct Case {
        double value;
        QString unit;
        QString shown;
    };
    // Rounding can widen the integer part: 999.96 gives 1000.0 in the same unit.
    const Case cases[] = {
        {0.04, Traffic::kKbPerSecond, QStringLiteral("0.0kb/s")},
        // A tie rounds up.
        {0.25, Traffic::kKbPerSecond, QStringLiteral("0.3kb/s")},
        {0, Traffic::kKbPerSecond, QStringLiteral("0.0kb/s")},
        {12.345, Traffic::kMbPerSecond, QStringLiteral("12.3mb/s")},
        {999.96, Traffic::kKbPerSecond, QStringLiteral("1000.0kb/s")},
        {7, Traffic::kMbPerSecond, QStringLiteral("7.0mb/s")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TrafficDisplay::speedText(c.value, c.unit), c.shown);
    }

    TrafficDisplay display;
    // A fresh display shows zero in kb/s before any sample arrives.
    EXPECT_EQ(display.uploadText(), QStringLiteral("0.0kb/s"));
    display.setSample({.up = 3.25,
                       .down = 1.5,
                       .upUnit = Traffic::kKbPerSecond,
                       .downUnit = Traffic::kMbPerSecond});
    // 3.25 is a tie at one decimal and rounds up to 3.3, like 0.25 above.
    EXPECT_EQ(display.uploadText(), QStringLiteral("3.3kb/s"));
    EXPECT_EQ(display.downloadText(), QStringLiteral("1.5mb/s"));
}

}  // namespace
}  // namespace traffic_display_test_
}  // namespace tolvex
