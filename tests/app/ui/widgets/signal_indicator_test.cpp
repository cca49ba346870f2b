/*
 * Checks that SignalIndicator turns a latency into a bar count and five bar colours. It then
 * paints the indicator into a transparent image of its own size and samples pixels to confirm each
 * bar's colour, width and height.
 */
#include "ui/widgets/signal_indicator.h"

#include <array>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "ui/style/colors.h"

namespace tolvex {
namespace signal_indicator_test_ {
namespace {

using Bars = std::array<QRgb, SignalIndicator::kBarCount>;

// One-letter aliases keep each expected row of five colours on one line of the table below.
constexpr QRgb G = colors::kSignalGood;
constexpr QRgb R = colors::kSignalSlow;
constexpr QRgb O = colors::kSignalUnknown;
constexpr QRgb Y = colors::kSignalRest;  // grey: a bar at rest

TEST(SignalIndicatorTest, LatencyGivesTheBarsAndTheirColours) {
    struct Case {
        qint64 latency;
        int bars;
        Bars colors;
    };
    // Band edges: below 150 gives five bars, and each of 150, 250, 350 and 500 drops one. From 500
    // up, the single bar turns red. A latency of zero or below gives no bars, a red first bar and
    // the O colour on the rest.
    const Case cases[] = {
        {149, 5, {G, G, G, G, G}}, {150, 4, {G, G, G, G, Y}}, {249, 4, {G, G, G, G, Y}},
        {250, 3, {G, G, G, Y, Y}}, {349, 3, {G, G, G, Y, Y}}, {350, 2, {G, G, Y, Y, Y}},
        {499, 2, {G, G, Y, Y, Y}}, {500, 1, {R, Y, Y, Y, Y}}, {10000, 1, {R, Y, Y, Y, Y}},
        {1, 5, {G, G, G, G, G}},   {0, 0, {R, O, O, O, O}},   {-5, 0, {R, O, O, O, O}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latency);
        const SignalIndicator indicator(c.latency);
        EXPECT_EQ(indicator.bars(), c.bars);
        EXPECT_EQ(indicator.colors(), c.colors);

        // Drawn: bar k (from 0) stands 2 wide at x = 3k, 4 + 2k high on the box's bottom.
        QImage image(SignalIndicator::kSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        indicator.paint(painter, QRectF(QPointF(0, 0), QSizeF(SignalIndicator::kSize)));
        painter.end();
        for (int bar = 0; bar < SignalIndicator::kBarCount; ++bar) {
            SCOPED_TRACE(bar);
            const int x = 3 * bar;
            // For example, bar 2 is 4 + 4 = 8 high, so its top row is height - 8.
            const int top = image.height() - (4 + 2 * bar);
            // The image is premultiplied ARGB, so the expected colour must be premultiplied too;
            // the top pixel and the bottom pixel of the second column both belong to the bar.
            EXPECT_EQ(image.pixel(x, top), qPremultiply(c.colors[bar]));
            EXPECT_EQ(image.pixel(x + 1, image.height() - 1), qPremultiply(c.colors[bar]));
            // A bar that reaches row 0 has no pixel above it to check.
            if (top > 0) {
                EXPECT_EQ(qAlpha(image.pixel(x, top - 1)), 0);
            }
            // Column x + 2 is the gap before the next bar and must stay transparent.
            EXPECT_EQ(qAlpha(image.pixel(x + 2, image.height() - 1)), 0);
        }
    }
}

}  // namespace
}  // namespace signal_indicator_test_
}  // namespace tolvex
