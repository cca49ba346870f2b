#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

class QWidget;

namespace tolvex {

// The screen scaler: the screens are drawn against a 980 x 600 design, and widths, scaled
// heights and font pixel sizes follow the window's width. One scaler serves the app; it measures
// the window it watches on every resize and signals when the factor changes, so screens that use
// scaled sizes lay themselves out again.
class Scale : public QObject {
    Q_OBJECT

public:
    static constexpr double kDesignWidth = 980;
    static constexpr double kDesignHeight = 600;

    static Scale& instance();

    // `designUnits` in pixels of the watched window: x * width / 980. One to one until a window
    // is watched.
    static double u(double designUnits);

    // The one rule from design units to whole pixels: `u` rounded to the nearest pixel, and a
    // size above zero never below one pixel. Lengths that are painted (radii, line widths) keep
    // `u`'s fraction.
    static int px(double designUnits);

    double factor() const { return _factor; }

    // Measures `window` now and after each of its resizes; the window watched before is let go.
    void watch(QWidget* window);
    // One to one again and watching no window, as before the first watch (for tests that share
    // a process).
    static void resetForTesting();

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Scale() = default;
    void measure();

    QPointer<QWidget> _window;
    double _factor = 1;
};

// Runs `apply` now and again whenever the screen scaler's factor changes, for as long as `owner`
// lives: the way a widget keeps its scaled sizes and fonts current.
void followScale(QObject* owner, std::function<void()> apply);

}  // namespace tolvex
