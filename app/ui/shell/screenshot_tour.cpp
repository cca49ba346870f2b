/*
 * Runs the demo screenshot pass as a coroutine on the event loop. follow waits for becameReady;
 * tour then polls until the node list is in, taps sidebar entries and saves a PNG after each
 * pause. When the tour task ends, finished is emitted and the app exits through exitApp. Every
 * await may outlive the window, so the app and the main page are held as QPointers and checked
 * after each pause.
 */
#include "ui/shell/screenshot_tour.h"

#include <chrono>
#include <cstdio>

#include <QAbstractButton>
#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <qcoro/qcorotimer.h>

#include "common/async.h"
#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "di/service_registry.h"
#include "tol_app.h"
#include "ui/pages/main_page.h"

namespace tolvex {
namespace screenshot_tour_ {
namespace {

using namespace std::chrono_literals;

// How long the tour waits for the main page's data, and for a page to settle after a tap.
constexpr auto kDataTimeout = 60s;
// The page pause comes before the first shot and after each tap; the shorter pause is for the
// sidebar's expansion.
constexpr auto kPageSettle = 1200ms;
constexpr auto kAnimationSettle = 500ms;

// Checks the condition before the deadline, so a condition that is already true returns true even
// with a zero timeout. Between checks it sleeps 50 ms, about 1200 checks for the 60 s data
// timeout.
QCoro::Task<bool> waitFor(std::function<bool()> condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            co_return false;
        }
        co_await QCoro::sleepFor(50ms);
    }
    co_return true;
}

// Prefers what the screen shows of the native window. It falls back to the widget rendering itself
// when there is no screen or the grab comes back null.
QPixmap picture(QWidget& window) {
    if (QScreen* screen = window.screen()) {
        QPixmap shown = screen->grabWindow(window.winId());
        if (!shown.isNull()) {
            return shown;
        }
    }
    return window.grab();
}

}  // namespace
}  // namespace screenshot_tour_

ScreenshotTour::ScreenshotTour(QString folder, EndProcess endProcess, QObject* parent)
    : QObject(parent), _folder(std::move(folder)), _endProcess(std::move(endProcess)) {}

void ScreenshotTour::follow(TolApp& app) {
    connect(&app, &TolApp::becameReady, this, [this, &app] {
        // The lambda runs when the tour task completes, with this object as its context.
        QCoro::connect(tour(QPointer<TolApp>(&app)), this, [this] {
            emit finished();
            startDetached(exitApp(_endProcess), QStringLiteral("exitApp failed"));
        });
    });
}

QCoro::Task<> ScreenshotTour::tour(QPointer<TolApp> app) {
    QDir().mkpath(_folder);
    auto* nodes = ServiceRegistry::instance().find<NodeController>();
    auto* common = ServiceRegistry::instance().find<CommonController>();
    const QPointer<MainPage> page = app ? app->window().findChild<MainPage*>() : nullptr;
    // With any of the three missing, the tour ends with no pictures, and the completion lambda
    // still emits finished and exits the app.
    if (nodes == nullptr || common == nullptr || page == nullptr) {
        std::fprintf(stderr, "Tolvex: the main page is not up; no screenshots\n");
        co_return;
    }
    const bool shown = co_await screenshot_tour_::waitFor(
        [nodes] { return !nodes->nodeList().empty() && nodes->settled(); },
        screenshot_tour_::kDataTimeout);
    // A timeout only warns; the shots are taken with whatever is shown.
    if (!shown) {
        std::fprintf(stderr, "Tolvex: the node list did not arrive; photographing anyway\n");
    }
    co_await QCoro::sleepFor(screenshot_tour_::kPageSettle);
    if (!app || !page) {
        co_return;
    }
    save(*app, QStringLiteral("01-home"));
    // Entries 1 to 4 are tapped, and their files are numbered 02 to 05 (entry+1, padded to two
    // digits). Entry 0 is the home page already saved as 01.
    for (int entry = 1; entry < 5; ++entry) {
        page->sideBar()->row(entry)->click();
        co_await QCoro::sleepFor(screenshot_tour_::kPageSettle);
        if (!app || !page) {
            co_return;
        }
        // The key is read after the tap from the controller's current page index, so the file is
        // named for the page actually shown.
        const QString key = CommonController::pageKeys().at(std::size_t(common->pageIndex()));
        save(*app, QStringLiteral("%1-%2").arg(entry + 1, 2, 10, QLatin1Char('0')).arg(key));
    }
    page->sideBar()->expandButton()->click();
    co_await QCoro::sleepFor(screenshot_tour_::kAnimationSettle);
    if (app && page) {
        save(*app, QStringLiteral("06-sidebar"));
    }
}

// Writes folder/name.png. On failure it reports on stderr and leaves the path out of _written. On
// success it prints "saved <path>" and flushes, so a reader of the pipe sees each file at once.
void ScreenshotTour::save(TolApp& app, const QString& name) {
    const QString path = QDir(_folder).filePath(name + QStringLiteral(".png"));
    if (!screenshot_tour_::picture(app.window()).save(path, "PNG")) {
        std::fprintf(stderr, "Tolvex: cannot write %s\n", path.toLocal8Bit().constData());
        return;
    }
    _written.append(path);
    std::printf("saved %s\n", path.toLocal8Bit().constData());
    std::fflush(stdout);
}

}  // namespace tolvex
