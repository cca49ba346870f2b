/*
 * Runs the app as main does: the constructor prepares the process and begins StartUp, the test
 * waits on readiness, and runUntilExit hands control to the event loop. StartUp::end runs once,
 * either after the loop or from the destructor.
 */
#include "e2e/app_run.h"

#include <QCoreApplication>
#include <QTimer>

#include "support/test_support.h"
#include "tol_app.h"
#include "ui/shell/start_up.h"

namespace tolvex::test {
namespace {

// No exit code of the app: the app did not end the loop.
constexpr int kStoppedByTest = -77;

}  // namespace

AppRun::AppRun(ServiceSeams services) {
    prepareProcess();
    StartUpOptions options;
    options.seams.services = std::move(services);
    _startUp = std::make_unique<StartUp>(std::move(options));
    _startUp->begin();
}

AppRun::~AppRun() {
    // runUntilExit has already ended the app, so end() is not called twice.
    if (!_ended) {
        _startUp->end();
    }
}

bool AppRun::waitUntilReady(std::chrono::milliseconds timeout) {
    return waitUntil([this] { return _startUp->app() != nullptr && _startUp->app()->ready(); },
                     timeout);
}

TolApp& AppRun::app() const {
    return *_startUp->app();
}

std::optional<int> AppRun::runUntilExit(const std::function<void()>& trigger,
                                        std::chrono::milliseconds timeout) {
    // The trigger is queued to run as the loop's first event, after exec() starts.
    QTimer::singleShot(0, trigger);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // The watchdog exits with kStoppedByTest, which comes back as nullopt rather than as an app
    // exit code.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(kStoppedByTest); });
    watchdog.start(timeout);
    const int code = QCoreApplication::exec();
    _startUp->end();
    _ended = true;
    if (code == kStoppedByTest) {
        return std::nullopt;
    }
    return code;
}

}  // namespace tolvex::test
