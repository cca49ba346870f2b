/*
 * Exercises ClashFfiRunner, which runs a start call on a worker thread and delivers its outcome to
 * a coroutine task on the event loop. SetUp points the library loader at a test directory. Each
 * test starts a run through observe, so the task is consumed without blocking, then pumps the loop
 * with waitUntil until the outcome arrives. Stops use a ShutdownCall that counts its calls and
 * shuts the core down through a second binding loaded on the loop thread. Several tests pass in a
 * thread factory that delays, wraps or refuses the worker, to probe the order of stop and start
 * and how abandoned runs end.
 */
#include "channel/clash_ffi_runner.h"

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "channel/clash_start_result.h"
#include "channel/clashrust_ffi.h"
#include "fixture_paths.h"
#include "support/logged_test.h"
#include "support/stand_in_core.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::standInConfig;
using test::waitUntil;

// Catches what a start's task gives without blocking the loop.
struct Observed {
    // Set only after the task finishes. An arrived flag with an empty outcome therefore means the
    // task yielded nullopt, as a given-up run does.
    bool arrived = false;
    std::optional<ClashRunOutcome> outcome;
};

std::shared_ptr<Observed> observe(QCoro::Task<std::optional<ClashRunOutcome>> task) {
    auto observed = std::make_shared<Observed>();
    // QCoro tasks start eagerly, so this lambda runs up to its co_await at once and resumes on the
    // loop when the run ends. Owning both the task and a shared pointer to the record keeps them
    // alive after observe returns.
    [](QCoro::Task<std::optional<ClashRunOutcome>> run,
       std::shared_ptr<Observed> into) -> QCoro::Task<> {
        into->outcome = co_await std::move(run);
        into->arrived = true;
    }(std::move(task), observed);
    return observed;
}

class ClashFfiRunnerTest : public test::LoggedTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoggedTest::SetUp());
        // Every test loads the core library from this directory. TearDown clears the override so
        // later tests do not inherit it.
        ClashrustFfi::setLibraryDirForTesting(test::standInCoreDir());
    }
    void TearDown() override {
        ClashrustFfi::setLibraryDirForTesting({});
        LoggedTest::TearDown();
    }

    QString logPath(const QString& run) const {
        // Each run writes its own log named after run, so waitForControllerPort can watch each
        // core separately.
        return _dir.filePath(run + QStringLiteral(".log"));
    }

    std::shared_ptr<Observed> start(ClashFfiRunner& runner, const QString& config,
                                    const QString& run = QStringLiteral("core")) {
        return observe(runner.start(config, _dir.path(), logPath(run)));
    }

    // A shutdown call through a binding loaded on the loop, as the core client makes it.
    ClashFfiRunner::ShutdownCall countedShutdown(int returned = 0) {
        // Captures this, so the call must not outlive the fixture. The returned value lets a test
        // check that stop passes the call's result through.
        return [this, returned] {
            ++_shutdownCalls;
            _loopFfi.shutdown();
            return returned;
        };
    }

    QTemporaryDir _dir;
    // Member initializers run before SetUp, so this binding loads from the fixture path regardless
    // of the directory override.
    ClashrustFfi _loopFfi = ClashrustFfi::load({QString::fromUtf8(test::fixtures::standInCore)});
    int _shutdownCalls = 0;
};

TEST_F(ClashFfiRunnerTest, EachWayARunEndsArrivesAsOneOutcome) {
    struct Case {
        const char* name;
        QString config;
        std::optional<QString> result;
        std::optional<ClashStartResultKind> kind;
        QString errorStart;
    };
    // Each case ends a run differently. exit_after_ms 0 returns an empty string; fail returns its
    // text, whose kind fromFfiReturn derives from that text; panic returns no string; an embedded
    // NUL makes the call refuse, reporting only an error.
    const Case cases[] = {
        {"clean end",
         standInConfig(Json{{"exit_after_ms", 0}}),
         QString(),
         ClashStartResultKind::success,
         {}},
        {"failure text",
         standInConfig(Json{{"fail", "listen tcp: in use"}}),
         QStringLiteral("listen tcp: in use"),
         ClashStartResultKind::startFailure,
         {}},
        {"config error",
         standInConfig(Json{{"fail", "config: null pointer"}}),
         QStringLiteral("config: null pointer"),
         ClashStartResultKind::configError,
         {}},
        {"panic",
         standInConfig(Json{{"panic", true}}),
         std::nullopt,
         ClashStartResultKind::panic,
         {}},
        {"call refused", standInConfig() + QChar(u'\0'), std::nullopt, std::nullopt,
         QStringLiteral("the configuration text contains a NUL character\n")},
    };
    // One runner serves every case in turn, so each case also checks that a finished run leaves
    // the runner ready for the next start.
    ClashFfiRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto observed = start(runner, c.config);
        ASSERT_TRUE(waitUntil([&] { return observed->arrived; }, 20s));
        ASSERT_TRUE(observed->outcome);
        EXPECT_EQ(observed->outcome->result, c.result);
        // The refused case must match the message exactly, trailing newline included. The other
        // cases expect no error at all.
        EXPECT_EQ(observed->outcome->error.value_or(QString()), c.errorStart);
        if (c.kind) {
            EXPECT_EQ(ClashStartResult::fromFfiReturn(observed->outcome->result).kind, *c.kind);
        }
        // Idle again, so the next case's start is accepted.
        EXPECT_FALSE(runner.hasWorker());
    }
}

TEST_F(ClashFfiRunnerTest, AWorkerThatCannotLoadTheLibraryReportsWhy) {
    struct Case {
        const char* name;
        QString dir;
        QString needle;
    };
    const Case cases[] = {
        {"no library", _dir.path(), QStringLiteral("libclash_ffi.dylib: ")},
        {"library without clash_free_string", test::standInCoreWithoutFreeStringDir(),
         QStringLiteral("clash_free_string")},
    };
    ClashFfiRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed per case; TearDown resets it afterwards.
        ClashrustFfi::setLibraryDirForTesting(c.dir);
        const auto observed = start(runner, standInConfig());
        ASSERT_TRUE(waitUntil([&] { return observed->arrived; }, 20s));
        ASSERT_TRUE(observed->outcome && observed->outcome->error);
        const QString error = *observed->outcome->error;
        EXPECT_TRUE(error.startsWith(QStringLiteral(
            "ClashFfiLoadException: failed to load libclash_ffi.dylib from any candidate path:\n")))
            << error.toStdString();
        EXPECT_EQ(error.count(u'\n'), 5) << error.toStdString();  // four paths, then the stack
        EXPECT_TRUE(error.contains(c.needle)) << error.toStdString();
        EXPECT_FALSE(observed->outcome->result);
    }
}

TEST_F(ClashFfiRunnerTest, StopEndsARunningCoreAndGivesWhatTheShutdownCallReturned) {
    ClashFfiRunner runner;
    // Stopping an idle runner returns 0 without invoking the shutdown call.
    EXPECT_EQ(test::runTask(runner.stop(countedShutdown(5))), 0);
    EXPECT_EQ(_shutdownCalls, 0) << "no worker, so no shutdown";

    const auto observed = start(runner, standInConfig());
    // Waiting for the controller port in the log ensures the core is really running before the
    // second start and the stop.
    ASSERT_TRUE(test::waitForControllerPort(logPath(QStringLiteral("core"))));
    EXPECT_TRUE(runner.hasWorker());
    // A second start is refused by a thrown std::logic_error, not by an outcome on its task.
    try {
        runner.start(standInConfig(), _dir.path(), logPath(QStringLiteral("second")));
        FAIL() << "a second start was accepted";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "clash core already running; call stop() first");
    }

    EXPECT_EQ(test::runTask(runner.stop(countedShutdown(7))), 7);
    // At least one call. The exact count is not pinned down here.
    EXPECT_GE(_shutdownCalls, 1);
    ASSERT_TRUE(waitUntil([&] { return observed->arrived; }, 20s));
    ASSERT_TRUE(observed->outcome);
    // A stopped run ends like a clean exit: an empty string result and no error.
    EXPECT_EQ(observed->outcome->result, std::optional<QString>(QString()));
    EXPECT_FALSE(observed->outcome->error);
    EXPECT_FALSE(runner.hasWorker());
}

TEST_F(ClashFfiRunnerTest, ACoreThatIgnoresShutdownIsToldAgainGivenUpAndNeverHeardFrom) {
    // Each worker's body is wrapped so the test knows when the abandoned one has really ended.
    auto abandonedEnded = std::make_shared<std::atomic<int>>(0);
    // A 100 ms grace against a core that ignores shutdown for 3000 ms forces stop to give the run
    // up.
    ClashFfiRunner runner(100ms, [abandonedEnded](std::function<void()> body) {
        return std::thread([body = std::move(body), abandonedEnded] {
            body();
            ++*abandonedEnded;
        });
    });

    const auto stubborn = start(runner, standInConfig(Json{{"ignore_shutdown_ms", 3000}}),
                                QStringLiteral("stubborn"));
    ASSERT_TRUE(test::waitForControllerPort(logPath(QStringLiteral("stubborn"))));
    EXPECT_EQ(test::runTask(runner.stop(countedShutdown())), 0);
    // One call when stopping, then one more after the grace ran out.
    EXPECT_EQ(_shutdownCalls, 2) << "told once more before being given up";
    EXPECT_FALSE(runner.hasWorker());
    EXPECT_TRUE(logText().contains(
        QStringLiteral("WARN [CORE] clash core still running 100 ms after shutdown; asking it "
                       "once more and giving the run up")))
        << logText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return stubborn->arrived; }));
    EXPECT_FALSE(stubborn->outcome) << "a given-up run has no outcome";

    // A newer run is accepted while the old worker still sits in the core.
    const auto fresh = start(runner, standInConfig(), QStringLiteral("fresh"));
    ASSERT_TRUE(test::waitForControllerPort(logPath(QStringLiteral("fresh"))));
    // Waits until the abandoned worker's body has returned after its delay, so the checks below
    // see whether its late outcome leaked into the fresh run.
    ASSERT_TRUE(waitUntil([&] { return abandonedEnded->load() == 1; }, 20s));
    // Spin the loop once more, so a late outcome would have been delivered by now.
    waitUntil([] { return false; }, 50ms);
    EXPECT_FALSE(fresh->arrived) << "the old run's late outcome reached the new run";
    EXPECT_TRUE(runner.hasWorker());

    EXPECT_EQ(test::runTask(runner.stop(countedShutdown())), 0);
    ASSERT_TRUE(waitUntil([&] { return fresh->arrived; }, 20s));
    ASSERT_TRUE(fresh->outcome);
    EXPECT_EQ(fresh->outcome->result, std::optional<QString>(QString()));
}

TEST_F(ClashFfiRunnerTest, AStopBeforeTheWorkerReachesTheCoreIsNotLost) {
    // The worker enters the core only once the first shutdown has been made, which then found
    // no run to end. The grace is long: a stop that gave the run up would yield no outcome.
    auto firstShutdownMade = std::make_shared<std::promise<void>>();
    std::shared_future<void> gate = firstShutdownMade->get_future().share();
    // With a 60 s grace, a passing test shows that stop waited for the run instead of abandoning
    // it.
    ClashFfiRunner runner(60s, [gate](std::function<void()> body) {
        return std::thread([body = std::move(body), gate] {
            gate.wait();
            body();
        });
    });
    const auto observed = start(runner, standInConfig());
    bool opened = false;
    const ClashFfiRunner::ShutdownCall shutdown = [&] {
        ++_shutdownCalls;
        _loopFfi.shutdown();
        // Only the first call opens the gate, since a second set_value on a std::promise throws.
        if (!std::exchange(opened, true)) {
            firstShutdownMade->set_value();
        }
        return 0;
    };

    test::runTask(runner.stop(shutdown));
    // The first call found no run to end, so stop must repeat it once the worker is in the core.
    EXPECT_GE(_shutdownCalls, 2);
    ASSERT_TRUE(waitUntil([&] { return observed->arrived; }, 20s));
    ASSERT_TRUE(observed->outcome) << "the run was given up";
    EXPECT_EQ(observed->outcome->result, std::optional<QString>(QString()));
    EXPECT_FALSE(runner.hasWorker());
    EXPECT_FALSE(logText().contains(QStringLiteral("giving the run up"))) << logText().toStdString();
}

TEST_F(ClashFfiRunnerTest, AWorkerThatCannotBeStartedStillDeliversAnOutcome) {
    // The factory throws the way std::thread construction can when no thread is available. The
    // runner must turn this into an error outcome and stay idle.
    ClashFfiRunner runner(ClashFfiRunner::kStopGrace, [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no threads left");
    });
    const auto observed = start(runner, standInConfig());
    ASSERT_TRUE(waitUntil([&] { return observed->arrived; }));
    ASSERT_TRUE(observed->outcome && observed->outcome->error);
    // Checks only the prefix, so detail appended after the message does not break the test.
    EXPECT_TRUE(observed->outcome->error->startsWith(
        QStringLiteral("isolate spawn failed: no threads left")))
        << observed->outcome->error->toStdString();
    EXPECT_FALSE(runner.hasWorker());
}

}  // namespace
}  // namespace tolvex
