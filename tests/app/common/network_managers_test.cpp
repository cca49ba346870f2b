#include "common/network_managers.h"

#include <optional>

#include <QDir>

#include <gtest/gtest.h>

#include "http/http_client.h"
#include "stand_in_backend/stand_in_backend.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;

// Qt's transfer threads, one per manager that has sent something, by the name the kernel
// keeps (cut to 15 characters).
int transferThreads() {
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray name = test::readFile(tasks.filePath(task + QStringLiteral("/comm")));
        count += name.startsWith("QNetworkAccessM") ? 1 : 0;
    }
    return count;
}

HttpFailureKind failureOf(QCoro::Task<HttpResponse> request) {
    try {
        test::runTask(std::move(request));
    } catch (const HttpFailure& failure) {
        return failure.kind();
    }
    ADD_FAILURE() << "the request did not fail";
    return HttpFailureKind::unknown;
}

class NetworkManagersTest : public ::testing::Test {
protected:
    void TearDown() override { NetworkManagers::resetForTesting(); }
};

TEST_F(NetworkManagersTest, TheEndAbortsWhatIsInFlightAndTakesEveryManagerWithItsThread) {
    test::SilentListener silent;
    ASSERT_TRUE(silent.isListening());
    // A request that nobody awaits any more, still connecting, as at the app's exit.
    HttpClient client({.baseUrl = silent.origin(),
                       .connectTimeout = 60s,
                       .sendTimeout = 60s,
                       .receiveTimeout = 60s});
    QCoro::Task<HttpResponse> inFlight = client.fetch(HttpRequestOptions::get(QStringLiteral("/")));
    const NetworkManagerHandle idle = NetworkManagers::make();
    ASSERT_TRUE(idle);
    ASSERT_TRUE(test::waitUntil([] { return transferThreads() > 0; }, 20s));

    NetworkManagers::endAll();

    EXPECT_EQ(failureOf(std::move(inFlight)), HttpFailureKind::cancelled);
    EXPECT_FALSE(idle);
    EXPECT_TRUE(test::waitUntil([] { return transferThreads() == 0; }, 20s));
    // Nothing goes on the network after the end.
    EXPECT_EQ(failureOf(client.fetch(HttpRequestOptions::get(QStringLiteral("/")))),
              HttpFailureKind::cancelled);
    EXPECT_FALSE(NetworkManagers::make());
    EXPECT_EQ(transferThreads(), 0);
}

TEST_F(NetworkManagersTest, ARequestThatTheEndOfAnotherStartsFailsAtOnce) {
    test::SilentListener silent;
    ASSERT_TRUE(silent.isListening());
    const HttpClient::Settings slow{.baseUrl = silent.origin(),
                                    .connectTimeout = 60s,
                                    .sendTimeout = 60s,
                                    .receiveTimeout = 60s};
    // The second's manager is older, so the end has passed it when the first's abort starts
    // the second request.
    HttpClient second(slow);
    HttpClient first(slow);
    // As when a failed lookup starts a refresh: the next request comes from the first's end.
    std::optional<HttpFailureKind> secondEnded;
    const auto chain = [&]() -> QCoro::Task<> {
        try {
            co_await first.fetch(HttpRequestOptions::get(QStringLiteral("/")));
        } catch (const HttpFailure&) {
        }
        try {
            co_await second.fetch(HttpRequestOptions::get(QStringLiteral("/")));
        } catch (const HttpFailure& failure) {
            secondEnded = failure.kind();
        }
    };
    QCoro::Task<> running = chain();
    ASSERT_TRUE(test::waitUntil([] { return transferThreads() > 0; }, 20s));

    NetworkManagers::endAll();

    EXPECT_TRUE(test::waitUntil([&] { return secondEnded.has_value(); }, 2s));
    EXPECT_EQ(secondEnded, HttpFailureKind::cancelled);
}

}  // namespace
}  // namespace tolvex
