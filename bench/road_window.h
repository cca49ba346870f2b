#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "generated/localization_scope.h"
#include "road/road_app.h"
#include "road/road_environment.h"
#include "support/manual_timers.h"
#include "ui/nav/root_navigator.h"
#include "ui/nav/window_layers.h"
#include "ui/nav/window_shell.h"

namespace tolvex::bench {

// A screen in a shown 500 x 700 window with the app's layers and shell, in English, on the app
// without a window of the road test: the stand-in backend and the real controllers, signed in
// as a guest. The screen is made once the controllers stand. Throws std::runtime_error when the
// app does not start or the window never shows.
class RoadWindow {
public:
    explicit RoadWindow(const std::function<QWidget*()>& makeScreen)
        : environment(test::RoadEnvironment::Options{}),
          app(environment, {.timers = std::make_shared<test::ManualTimers>()}) {
        if (!app.waitForStartUp()) {
            throw std::runtime_error("the app did not sign in and fetch its node list");
        }
        scope.setLocale(AppLocale(QStringLiteral("en")));
        layers.emplace(&scope);
        shell.emplace(*layers, scope);
        screen = makeScreen();
        layers->navigator().setRoot(screen);
        layers->resize(500, 700);
        layers->show();
        if (!QTest::qWaitForWindowExposed(&*layers)) {
            throw std::runtime_error("the window never showed");
        }
    }

    test::RoadEnvironment environment;
    test::RoadApp app;
    LocalizationScope scope;
    std::optional<WindowLayers> layers;
    std::optional<WindowShell> shell;
    QWidget* screen = nullptr;
};

// A benchmark's fixture, or none when it cannot be made: the benchmark is then skipped with the
// reason.
template <typename Fixture>
std::unique_ptr<Fixture> openOrSkip(benchmark::State& state) {
    try {
        return std::make_unique<Fixture>();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

}  // namespace tolvex::bench
