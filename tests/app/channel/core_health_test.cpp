/*
 * Drives CoreHealthMonitor through scripted sequences of start results and core exits. After each
 * step it checks the state, last error, restart attempts and whether a restart is pending. A
 * failed start with no earlier unexpected exit fails at once. An unexpected exit marks the core
 * died and opens a restart budget that the third failed restart uses up. A good start clears the
 * error and the budget, and a user stop keeps the last error but resets the budget.
 */
#include "channel/core_health.h"

#include <vector>

#include <gtest/gtest.h>

namespace tolvex {
namespace {

// One step on the monitor and what it must hold afterwards.
struct Step {
    // Each step is an event, followed by the four values the monitor must show after it.
    enum Kind { startOk, startFailed, userStop, unexpectedExit } kind;
    QString error;  // for startFailed
    CoreHealthState state;
    QString lastError;
    int attempts;
    bool pending;
};

// Maps a step onto the monitor's two entry points. A user stop and an unexpected exit differ only
// in the flag passed to onCoreExited.
void apply(CoreHealthMonitor& monitor, const Step& step) {
    switch (step.kind) {
        case Step::startOk:
            monitor.onStartResult({ClashStartResultKind::success, QString()});
            break;
        case Step::startFailed:
            monitor.onStartResult({ClashStartResultKind::startFailure, step.error});
            break;
        case Step::userStop:
            monitor.onCoreExited(true);
            break;
        case Step::unexpectedExit:
            monitor.onCoreExited(false);
            break;
    }
}

TEST(CoreHealthMonitorTest, Transitions) {
    using S = CoreHealthState;
    const QString exited = QStringLiteral("clash core exited unexpectedly");
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the second case the third failed start brings attempts to 3 and clears pending. A later
    // unexpected exit then leaves the state failed, with the exit message and no new restart.
    const std::vector<Case> cases = {
        {"a failed first start fails at once", {{Step::startFailed, a, S::failed, a, 0, false}}},
        {"after an unexpected exit three failed starts give died, died, failed",
         {{Step::unexpectedExit, {}, S::died, exited, 0, true},
          {Step::startFailed, a, S::died, a, 1, true},
          {Step::startFailed, b, S::died, b, 2, true},
          {Step::startFailed, c, S::failed, c, 3, false},
          {Step::unexpectedExit, {}, S::failed, exited, 3, false}}},
        {"a good start clears the error and the budget",
         {{Step::unexpectedExit, {}, S::died, exited, 0, true},
          {Step::startFailed, a, S::died, a, 1, true},
          {Step::startOk, {}, S::running, {}, 0, false}}},
        {"a user stop keeps the last error",
         {{Step::startFailed, a, S::failed, a, 0, false},
          {Step::userStop, {}, S::stopped, a, 0, false}}},
        {"a user stop resets the budget",
         {{Step::unexpectedExit, {}, S::died, exited, 0, true},
          {Step::startFailed, a, S::died, a, 1, true},
          {Step::userStop, {}, S::stopped, a, 0, false},
          {Step::startFailed, b, S::failed, b, 0, false}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts from a fresh monitor, which must begin stopped.
        CoreHealthMonitor monitor;
        EXPECT_EQ(monitor.state(), S::stopped);
        int index = 0;
        for (const Step& step : testCase.steps) {
            SCOPED_TRACE(index++);
            apply(monitor, step);
            EXPECT_EQ(monitor.state(), step.state);
            EXPECT_EQ(monitor.lastError(), step.lastError);
            EXPECT_EQ(monitor.restartAttempts(), step.attempts);
            EXPECT_EQ(monitor.restartPending(), step.pending);
        }
    }
    EXPECT_EQ(toString(S::died), QStringLiteral("CoreHealthState.died"));
}

}  // namespace
}  // namespace tolvex
