/*
 * Tests CoreReadiness, which decides whether a freshly started core is up by sending GET /version
 * to its controller. ScriptedController plays the controller on the loopback and answers each
 * request with a scripted status or with silence. waitForCoreReady probes every probeInterval
 * until it gets a 200. It gives up once failedProbeLimit probes have failed and failedProbeGrace
 * has passed, or at the deadline. The Watch callbacks decide whether to probe or trust an answer:
 * gone ends the wait, holdsAddress must report that the core owns the address, and stillRuns, when
 * it is the one given, must report the core still running.
 */
#include "channel/core_readiness.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "support/free_port.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A controller on 127.0.0.1 that answers the n-th request with statusFor(n), and keeps silent
// (the connection open, nothing sent) when that is 0.
class ScriptedController {
public:
    // Listens on a port the system picks (port 0). Each connection gathers bytes until the blank
    // line that ends the HTTP headers, so a request split over several reads is answered once.
    explicit ScriptedController(std::function<int(int)> statusFor)
        : _statusFor(std::move(statusFor)) {
        if (!_server.listen(QHostAddress::LocalHost, 0)) {
            throw std::runtime_error("cannot listen");
        }
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                // One buffer per connection, shared by the copies of the handler.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n")) {
                        return;
                    }
                    lastRequest = *buffer;
                    // requests counts complete requests from 1 across all connections, and that
                    // number is what statusFor receives.
                    const int status = _statusFor(++requests);
                    // Status 0 leaves the connection open with nothing sent, so the prober has to
                    // time out.
                    if (status == 0) {
                        return;
                    }
                    // The fixed two-byte body and Connection: close let the client read the whole
                    // answer and see it end.
                    socket->write("HTTP/1.1 " + QByteArray::number(status) +
                                  " Scripted\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                });
                // Each accepted socket is freed once its peer disconnects.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Builds settings from a configuration naming this server's port, as the app would. An empty
    // secret gives no Authorization header.
    CoreControllerSettings settings(const QString& secret = {}) const {
        return CoreControllerSettings::fromConfig(
            QStringLiteral(R"({"external-controller":"127.0.0.1:%1","secret":"%2"})")
                .arg(_server.serverPort())
                .arg(secret));
    }

    int requests = 0;
    QByteArray lastRequest;

private:
    QTcpServer _server;
    std::function<int(int)> _statusFor;
};

// Short timings keep failures well under a second. The 20 s deadline is far enough off that only
// failedProbeLimit and failedProbeGrace end the give-up cases.
CoreReadiness::Settings quick() {
    CoreReadiness::Settings settings;
    settings.probeInterval = 10ms;
    settings.connectTimeout = 800ms;
    settings.answerTimeout = 2s;
    settings.deadline = 20s;
    settings.failedProbeGrace = 150ms;
    settings.failedProbeLimit = 6;
    return settings;
}

// A watch that never reports the core gone, with holdsAddress and stillRuns left unset.
CoreReadiness::Watch stillThere() {
    return {.gone = [] { return false; }};
}

// Runs the wait to completion and returns whether the core was judged ready.
bool wait(const CoreReadiness& readiness, const CoreControllerSettings& controller,
          CoreReadiness::Watch watch = stillThere()) {
    return test::runTask(readiness.waitForCoreReady(controller, std::move(watch)));
}

TEST(CoreReadinessTest, ProbesUntilTheControllerAnswersWithTheSecret) {
    // Statuses 503, 503, then 200: two failed probes, and ready on the third. The last request is
    // then checked for method, path, connection close and the bearer secret.
    ScriptedController controller([](int n) { return n < 3 ? 503 : 200; });
    EXPECT_TRUE(wait(CoreReadiness(quick()), controller.settings(QStringLiteral("s3"))));
    EXPECT_EQ(controller.requests, 3);
    const QByteArray request = controller.lastRequest.toLower();
    EXPECT_TRUE(request.startsWith("get /version http/1.1\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nconnection: close\r\n")) << request.toStdString();
    EXPECT_TRUE(controller.lastRequest.contains("\r\nAuthorization: Bearer s3\r\n"));
}

TEST(CoreReadinessTest, GivesUpOnceEnoughProbesFailedAndEnoughTimePassed) {
    const CoreReadiness::Settings settings = quick();
    struct Case {
        const char* name;
        std::function<int(int)> statusFor;  // none: nothing listens
    };
    const Case cases[] = {
        {"refused", {}},
        {"answers 503", [](int) { return 503; }},
        {"answers 401", [](int) { return 401; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ScriptedController> controller;
        CoreControllerSettings target;
        if (c.statusFor) {
            controller = std::make_unique<ScriptedController>(c.statusFor);
            target = controller->settings();
        } else {
            target = CoreControllerSettings::fromConfig(
                QStringLiteral(R"({"external-controller":"127.0.0.1:%1"})")
                    .arg(test::freeLoopbackPort()));
        }
        const Clock::time_point start = Clock::now();
        // Refused connections, 503 and 401 all count as failed probes. Both the limit of 6 and the
        // 150 ms grace must be met, so the wait outlasts the grace and a live server sees at least
        // six requests.
        EXPECT_FALSE(wait(CoreReadiness(settings), target));
        EXPECT_GT(Clock::now() - start, settings.failedProbeGrace);
        if (controller) {
            EXPECT_GE(controller->requests, settings.failedProbeLimit);
        }
    }
}

TEST(CoreReadinessTest, GivesUpAtTheDeadlineHoweverFewProbesFailed) {
    CoreReadiness::Settings settings = quick();
    // A limit that cannot be reached leaves only the 300 ms deadline to end the wait.
    settings.failedProbeLimit = 1'000'000;
    settings.deadline = 300ms;
    ScriptedController controller([](int) { return 503; });
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(wait(CoreReadiness(settings), controller.settings()));
    EXPECT_GE(Clock::now() - start, settings.deadline);
    EXPECT_GE(controller.requests, 1);
}

TEST(CoreReadinessTest, AControllerThatNeverAnswersFailsTheProbe) {
    CoreReadiness::Settings settings = quick();
    // The silent controller must make probeCore return false after its one request, within the 200
    // ms connect and 400 ms answer limits, rather than hang.
    settings.connectTimeout = 200ms;
    settings.answerTimeout = 400ms;
    ScriptedController controller([](int) { return 0; });
    EXPECT_FALSE(test::runTask(CoreReadiness(settings).probeCore(controller.settings())));
    EXPECT_EQ(controller.requests, 1);
}

TEST(CoreReadinessTest, OnlyTheCoreThatWasStartedIsTakenAsReady) {
    struct Case {
        const char* name;
        int status;  // what the controller answers every probe with
        // How many looks at `gone` say no before it says yes; none: it never does.
        std::optional<int> goneAfterLooks;
        std::optional<bool> holdsAddress;
        std::optional<bool> stillRuns;
        bool ready;
        int requests;  // how many probes reached the controller
    };
    // With goneAfterLooks 1, the first look at gone passes and the second says gone. With 503 that
    // second look comes before the next probe. With 200 it comes after the answer, which is then
    // not trusted. Either way only one probe arrives. When holdsAddress or stillRuns says no, no
    // probe is sent at all.
    const Case cases[] = {
        {"reported gone before a probe", 503, 1, {}, {}, false, 1},
        {"reported gone when its answer came", 200, 1, {}, {}, false, 1},
        {"another program holds the address", 200, {}, false, {}, false, 0},
        {"the core itself holds it", 200, {}, true, {}, true, 1},
        {"a core elsewhere that does not run", 200, {}, {}, false, false, 0},
        {"a core elsewhere that runs", 200, {}, {}, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedController controller([status = c.status](int) { return status; });
        int looks = 0;
        CoreReadiness::Watch watch{.gone = [&] {
            // The look count goes up only while goneAfterLooks is set; unset, gone never says yes.
            return c.goneAfterLooks && looks++ >= *c.goneAfterLooks;
        }};
        if (c.holdsAddress) {
            watch.holdsAddress = [&c] { return *c.holdsAddress; };
        }
        if (c.stillRuns) {
            watch.stillRuns = [&c]() -> QCoro::Task<bool> { co_return *c.stillRuns; };
        }
        EXPECT_EQ(wait(CoreReadiness(quick()), controller.settings(), std::move(watch)), c.ready);
        EXPECT_EQ(controller.requests, c.requests);
    }
}

TEST(CoreReadinessTest, ACoreThatBindsDuringThePauseIsAskedAtOnceAndOnlyOnce) {
    // A pause as long as the whole wait: only a look within it can make the start in time.
    CoreReadiness::Settings settings = quick();
    // The interval and the deadline are both 5 s, so the wait never reaches the end of its first
    // pause.
    settings.probeInterval = 5s;
    settings.deadline = 5s;
    ScriptedController controller([](int) { return 200; });
    int looks = 0;
    CoreReadiness::Watch watch{.gone = [] { return false; },
                               .holdsAddress = [&looks] { return ++looks > 3; }};
    EXPECT_TRUE(wait(CoreReadiness(settings), controller.settings(), std::move(watch)));
    EXPECT_EQ(controller.requests, 1);
    EXPECT_GE(looks, 4);
}

// Each look walks every descriptor of the process on the loop: a core slow to bind is looked at
// a few times a pause, each look further from the one before, not every few milliseconds.
TEST(CoreReadinessTest, ACoreSlowToBindIsLookedAtAFewTimesAPause) {
    CoreReadiness::Settings settings = quick();
    settings.probeInterval = 640ms;
    settings.deadline = 640ms;
    settings.failedProbeGrace = 60s;
    ScriptedController controller([](int) { return 200; });
    int looks = 0;
    CoreReadiness::Watch watch{.gone = [] { return false; },
                               .holdsAddress = [&looks] { return ++looks < 0; }};
    EXPECT_FALSE(wait(CoreReadiness(settings), controller.settings(), std::move(watch)));
    EXPECT_EQ(controller.requests, 0);
    // At once, then 5, 15, 35, ... 635 ms into the pause, and at its end.
    EXPECT_LE(looks, 9);
}

}  // namespace
}  // namespace tolvex
