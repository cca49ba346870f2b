// "Share QrCode" on the referral page: the 4000 x 4000 picture is drawn, encoded as PNG, written
// and offered to the share sheet. What a user feels is whether the window keeps drawing while
// that runs, so the figure is the longest gap between two frames of the window from the click
// until the share sheet has the file, and the longest gap between two turns of the event loop
// (a 5 ms timer) over the same span. A spinner of the window's own turns all the while, so
// there is always something to draw, as there is whenever anything on screen moves.
//
// Two controls give the floor of this machine over 3 s: the same window left alone, and the
// same window beside a thread of the process that only burns CPU, which is what drawing off
// the loop asks of the scheduler.
//
// The share sheet of this build on its own: how long opening it on the 4000 x 4000 file holds
// the loop (the call, and the longest gap between two turns of a 5 ms timer over the 300 ms
// after it), and how much more resident memory the process holds while it is open.
//
// The page stands in a shown 500 x 700 window on the offscreen platform, on the app without a
// window of the road test: the stand-in backend and the real controllers, signed in as a guest.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "platform/platform.h"
#include "road/process_resources.h"
#include "road/road_app.h"
#include "road_window.h"
#include "support/test_support.h"
#include "ui/pages/share_page.h"
#include "ui/widget/spinner.h"
#include "ui/widgets/share_sheet.h"

namespace {

using namespace tolvex;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// The longest time between two of the moments handed to it, the first being the start.
class GapMeter {
public:
    explicit GapMeter(Clock::time_point start) : _last(start) {}
    void mark() {
        const Clock::time_point now = Clock::now();
        _longest = std::max(_longest, now - _last);
        _last = now;
    }
    double longestMs() const { return Milliseconds(_longest).count(); }

private:
    Clock::time_point _last;
    Clock::duration _longest{};
};

// Marks every paint of a widget in the window: one frame paints several widgets at one moment.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget& window, GapMeter& meter) : _window(window), _meter(meter) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FrameWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &_window) {
            _meter.mark();
        }
        return false;
    }

private:
    QWidget& _window;
    GapMeter& _meter;
};

class ShareOnTheRoad {
public:
    ShareOnTheRoad()
        : window([] {
              return new SharePage(ServiceRegistry::instance().require<UserController>());
          }),
          button(window.screen->findChild<QAbstractButton*>(QStringLiteral("shareQrButton"))) {
        if (button == nullptr) {
            throw std::runtime_error("the page has no share button");
        }
        auto* turning = new Spinner(qRgb(0, 0, 0), 24, &*window.layers);
        turning->move(8, 8);
        turning->show();
    }

    QWidget& layers() { return *window.layers; }
    std::size_t shares() { return window.app.platform().record().shared.size(); }

    bench::RoadWindow window;
    QAbstractButton* button;
};

// Whatever the last run left to draw is drawn before the clock starts.
void settle() {
    test::waitUntil([] { return false; }, 100ms);
}

void BM_ShareQrCode(benchmark::State& state) {
    const std::unique_ptr<ShareOnTheRoad> share = bench::openOrSkip<ShareOnTheRoad>(state);
    if (!share) {
        return;
    }
    double longestFrameGap = 0;
    double longestLoopGap = 0;
    double totalFrameGap = 0;
    for (auto _ : state) {
        const std::size_t before = share->shares();
        settle();
        const Clock::time_point start = Clock::now();
        GapMeter frames(start);
        GapMeter loop(start);
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&loop] { loop.mark(); });
        ticks.start();
        const FrameWatch watch(share->layers(), frames);
        QTest::mouseClick(share->layers().windowHandle(), Qt::LeftButton, {},
                          share->button->mapTo(&share->layers(), share->button->rect().center()));
        if (!test::waitUntil([&share, before] { return share->shares() > before; }, 60s)) {
            state.SkipWithError("the share sheet never got the file");
            return;
        }
        // The loading toast closes as the sheet is handed the file.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The frame that shows the end of the share closes the last gap.
        test::waitUntil([] { return false; }, 50ms);
        longestFrameGap = std::max(longestFrameGap, frames.longestMs());
        longestLoopGap = std::max(longestLoopGap, loop.longestMs());
        totalFrameGap += frames.longestMs();
    }
    state.counters["longest_frame_gap_ms"] = longestFrameGap;
    state.counters["mean_longest_frame_gap_ms"] =
        totalFrameGap / static_cast<double>(state.iterations());
    state.counters["longest_loop_gap_ms"] = longestLoopGap;
}

// The controls: 3 s of the window's frames, with (argument 1) or without a busy thread beside.
void BM_WindowAlone(benchmark::State& state) {
    const std::unique_ptr<ShareOnTheRoad> share = bench::openOrSkip<ShareOnTheRoad>(state);
    if (!share) {
        return;
    }
    const bool busyThread = state.range(0) == 1;
    double longestFrameGap = 0;
    double totalFrameGap = 0;
    for (auto _ : state) {
        settle();
        const Clock::time_point start = Clock::now();
        GapMeter frames(start);
        const FrameWatch watch(share->layers(), frames);
        std::atomic<bool> stop = false;
        std::thread burner;
        if (busyThread) {
            burner = std::thread([&stop] {
                volatile double sum = 0;
                while (!stop) {
                    sum = sum + 1;
                }
            });
        }
        test::waitUntil([] { return false; }, 3s);
        stop = true;
        if (burner.joinable()) {
            burner.join();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        longestFrameGap = std::max(longestFrameGap, frames.longestMs());
        totalFrameGap += frames.longestMs();
    }
    state.counters["longest_frame_gap_ms"] = longestFrameGap;
    state.counters["mean_longest_frame_gap_ms"] =
        totalFrameGap / static_cast<double>(state.iterations());
}

void BM_ShareSheetOpens(benchmark::State& state) {
    const std::unique_ptr<ShareOnTheRoad> share = bench::openOrSkip<ShareOnTheRoad>(state);
    if (!share) {
        return;
    }
    // The file a share writes, as the sheet gets it.
    QTest::mouseClick(share->layers().windowHandle(), Qt::LeftButton, {},
                      share->button->mapTo(&share->layers(), share->button->rect().center()));
    if (!test::waitUntil([&share] { return share->shares() > 0; }, 60s)) {
        state.SkipWithError("the share never wrote its file");
        return;
    }
    const QString file = share->window.app.platform().record().shared.back().first;
    const QRect anchor(0, 0, 333, 700);
    LinuxShareSheet sheet(Platform::systemOpener());
    double longestCall = 0;
    double totalCall = 0;
    double longestLoopGap = 0;
    qint64 largestGrowth = 0;
    for (auto _ : state) {
        settle();
        const qint64 before = test::ProcessResources::sample().residentKiB;
        const Clock::time_point start = Clock::now();
        sheet.share(file, anchor);
        const double call = Milliseconds(Clock::now() - start).count();
        GapMeter loop(Clock::now());
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&loop] { loop.mark(); });
        ticks.start();
        test::waitUntil([] { return false; }, 300ms);
        ticks.stop();
        largestGrowth =
            std::max(largestGrowth, test::ProcessResources::sample().residentKiB - before);
        state.SetIterationTime(std::chrono::duration<double>(call / 1000).count());
        longestCall = std::max(longestCall, call);
        totalCall += call;
        longestLoopGap = std::max(longestLoopGap, loop.longestMs());
        for (ShareSheetWidget* open : share->layers().findChildren<ShareSheetWidget*>()) {
            open->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["longest_call_ms"] = longestCall;
    state.counters["mean_call_ms"] = totalCall / static_cast<double>(state.iterations());
    state.counters["longest_loop_gap_after_ms"] = longestLoopGap;
    state.counters["largest_growth_kib"] = static_cast<double>(largestGrowth);
}

BENCHMARK(BM_ShareQrCode)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShareSheetOpens)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowAlone)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
