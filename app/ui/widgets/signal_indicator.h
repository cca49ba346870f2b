#pragma once

#include <array>

#include <QRectF>
#include <QRgb>
#include <QSize>

class QPainter;

namespace tolvex {

// A node's latency as five bars of rising height (4 to 12) in a 30 x 12 box: five bars below
// 150 ms, one fewer for each step of 100 ms up to 500 ms and beyond (a failed measurement is
// 10000), none for 0 or below. The first bar shows red while only it stands; without a
// measurement the bars at rest turn orange.
class SignalIndicator {
public:
    static constexpr QSize kSize{30, 12};
    static constexpr int kBarCount = 5;

    explicit SignalIndicator(qint64 latency);

    // 1 to 5, or 0 for none.
    int bars() const { return _bars; }
    // From the shortest bar to the tallest.
    std::array<QRgb, kBarCount> colors() const;

    // Draws the bars standing on the bottom of `box`, from its left edge. They read from short
    // to tall in every writing direction, as a meter does.
    void paint(QPainter& painter, const QRectF& box) const;

private:
    int _bars;
};

}  // namespace tolvex
