#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "di/service_locator.h"

namespace tolvex {
class StartUp;
class TolApp;
}  // namespace tolvex

namespace tolvex::test {

// The app as its main runs it, in this process: prepareProcess(), the start-up body of
// StartUp, the event loop and StartUp::end(), with the product's services but for the seams
// given (the network settings tool). The test turns the loop through its waits while it drives
// the app, then hands it to the event loop itself for the way out, as main does.
class AppRun {
public:
    explicit AppRun(ServiceSeams services);
    ~AppRun();
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    // Waits until the main page shows; false when it does not within `timeout`.
    bool waitUntilReady(std::chrono::milliseconds timeout);
    TolApp& app() const;

    // Runs the event loop, `trigger` its first event, until the app ends it: the loop's exit
    // code, or none when the app had not ended it after `timeout` (the loop is then stopped).
    // Then what main does after the loop (StartUp::end).
    std::optional<int> runUntilExit(const std::function<void()>& trigger,
                                    std::chrono::milliseconds timeout);

private:
    std::unique_ptr<StartUp> _startUp;
    bool _ended = false;
};

}  // namespace tolvex::test
