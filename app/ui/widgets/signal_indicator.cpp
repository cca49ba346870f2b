/*
 * Turns a latency into a count of lit bars, picks a colour for each of the five bars and draws
 * them. The count is fixed at construction, and colors() and paint() only read it.
 */
#include "ui/widgets/signal_indicator.h"

#include <QPainter>

#include "ui/style/colors.h"

namespace tolvex {
namespace signal_indicator_ {
namespace {

constexpr double kBarWidth = 2;
constexpr double kBarGap = 1;
constexpr double kShortestBar = 4;
constexpr double kBarStep = 2;

// Each band is half-open: 149 gives 5 bars, 150 gives 4, 499 gives 2, and 500 or more gives 1.
int barsFor(qint64 latency) {
    if (latency <= 0) {
        return 0;
    }
    if (latency < 150) {
        return 5;
    }
    if (latency < 250) {
        return 4;
    }
    if (latency < 350) {
        return 3;
    }
    if (latency < 500) {
        return 2;
    }
    return 1;
}

}  // namespace
}  // namespace signal_indicator_

SignalIndicator::SignalIndicator(qint64 latency) : _bars(signal_indicator_::barsFor(latency)) {}

std::array<QRgb, SignalIndicator::kBarCount> SignalIndicator::colors() const {
    const QRgb rest = _bars == 0 ? colors::kSignalUnknown : colors::kSignalRest;
    std::array<QRgb, kBarCount> shown{};
    // The first bar takes the slow colour both when it stands alone and when no bar is lit, never
    // the rest colour.
    shown[0] = _bars >= 2 ? colors::kSignalGood : colors::kSignalSlow;
    for (int bar = 2; bar <= kBarCount; ++bar) {
        shown[bar - 1] = _bars >= bar ? colors::kSignalGood : rest;
    }
    return shown;
}

void SignalIndicator::paint(QPainter& painter, const QRectF& box) const {
    const std::array<QRgb, kBarCount> shown = colors();
    for (int bar = 0; bar < kBarCount; ++bar) {
        // Heights rise by 2 from 4, so the fifth bar is 12 high. Each bar starts 3 units right of
        // the last, so the five span 14 units from the box's left.
        const double height = signal_indicator_::kShortestBar + signal_indicator_::kBarStep * bar;
        const QRectF shape(
            box.left() + bar * (signal_indicator_::kBarWidth + signal_indicator_::kBarGap),
            box.bottom() - height, signal_indicator_::kBarWidth, height);
        painter.fillRect(shape, QColor::fromRgba(shown[bar]));
    }
}

}  // namespace tolvex
