#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <qcoro/qcorotask.h>

#include "tol_app.h"

namespace tolvex {

class ExitSignals;
class PreferencesStore;
class ScreenshotTour;

struct StartUpOptions {
    TolAppSeams seams;
    // Where the demo's screenshots go: the app photographs itself there, then exits. None in
    // normal use.
    QString shotsFolder;
};

// What the process needs before the start-up body, in this order: the runtime folder (made
// with its parents), the preferences store (before anything reads the app state), and the
// platform's services, which read the runtime folder. Nothing here ends start-up: a failure is
// said on stderr and the app goes on.
void prepareProcess();

// The product's preferences. One that cannot serve is said on stderr and replaced by a store in
// memory: the app starts from defaults and never writes them over the stored state.
std::unique_ptr<PreferencesStore> openPreferences();

// The start-up body and what comes after the event loop. The body's steps run in this order,
// each awaited one ending before the next begins: the toolkit's bindings and hooks; the log
// ("app start"); the core's event lines into the log; the backend's record readers; the app
// state (awaited); the backend endpoint (awaited); the core library's binding (awaited); the
// root view, started without waiting; the launch-at-login facility; the check for the core
// library beside the program; the window set-up. The body runs guarded: whatever escapes it is
// logged ("Unhandled exception: ").
class StartUp {
public:
    // The body's steps, the product's at first; a test may wrap them to see the order.
    struct Steps {
        std::function<void()> bindToolkit;
        std::function<void()> openLog;
        std::function<void()> routeCoreEvents;
        std::function<void()> registerRecordReaders;
        std::function<QCoro::Task<>()> loadAppState;
        std::function<QCoro::Task<>()> prepareEndpoint;
        std::function<QCoro::Task<>()> bindCore;
        std::function<void()> startRootView;
        std::function<void()> setUpLaunchAtLogin;
        std::function<void()> checkCoreLibrary;
        std::function<void()> setUpWindow;
    };

    explicit StartUp(StartUpOptions options = {});
    ~StartUp();
    StartUp(const StartUp&) = delete;
    StartUp& operator=(const StartUp&) = delete;

    Steps& steps() { return _steps; }

    // Starts the body and returns; the body goes on on the event loop. From here until this
    // object goes, SIGTERM, SIGINT and SIGHUP end the app as the tray's Exit does.
    void begin();
    // None until the body has started it.
    TolApp* app() const { return _app.get(); }

    // After the event loop's last turn: the root view goes; once the node controller's steps
    // and the system proxy's changes under way have ended (what is still applied is put back),
    // the network work ends, the registry is emptied, each object closed, and the platform's
    // services go, all while the application still exists; last, the runs of child processes
    // still going are killed (ChildProcessGroup::killAll).
    void end();

private:
    QCoro::Task<> body();

    StartUpOptions _options;
    Steps _steps;
    std::unique_ptr<TolApp> _app;
    std::unique_ptr<ScreenshotTour> _tour;
    // Lives until this object goes, after end(): its bound on the exit covers end() too.
    std::unique_ptr<ExitSignals> _signals;
};

}  // namespace tolvex
