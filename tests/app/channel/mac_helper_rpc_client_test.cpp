// The helper client's side of the wire, against a local server that answers as each case
// scripts it.
#include "channel/mac_helper_rpc_client.h"

#include <cerrno>
#include <chrono>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "channel/helper_rpc_error.h"
#include "support/scripted_helper.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using Kind = HelperRpcError::Kind;
using test::runTask;
using test::ScriptedHelper;

// Short enough for a test, and never raced: a server that stays silent can only time out.
constexpr auto kShortBound = 300ms;

// Builds a client for socketPath that trusts only the test's own uid, so a ScriptedHelper run by
// this process passes the peer check.
MacHelperRpcClient clientFor(const QString& socketPath,
                             std::chrono::milliseconds bound = kShortBound) {
    return MacHelperRpcClient(
        {.socketPath = socketPath, .defaultTimeout = bound, .trustedPeerUid = ::getuid()});
}

// Sends a ping with empty parameters and no bound of its own, so the client's default timeout
// applies.
HelperRpcResponse ping(MacHelperRpcClient& client) {
    return runTask(client.request(QStringLiteral("ping"), Json::object(), std::nullopt));
}

// The kind and text of the failure of `action`, which must fail.
template <typename Action>
std::pair<Kind, std::string> failureOf(Action action) {
    // Returns the kind and message of the HelperRpcError that action throws; any other exception
    // escapes to the test.
    try {
        action();
    } catch (const HelperRpcError& e) {
        return {e.kind(), e.what()};
    }
    ADD_FAILURE() << "the request did not fail";
    return {};
}

// A default-built client targets the system helper socket with a 2 s default timeout.
TEST(MacHelperRpcClientTest, ShippedSettings) {
    const MacHelperRpcClient client;
    EXPECT_EQ(client.socketPath(), QStringLiteral("/var/run/com.tolvex.helper.sock"));
    EXPECT_EQ(client.defaultTimeout(), 2s);
}

TEST(MacHelperRpcClientTest, WritesOneCompactLineAndReadsTheFirstReplyLine) {
    // Two reply lines arrive in one write, yet only the first is taken as the response.
    ScriptedHelper helper({.writes = {R"({"id":"1","ok":true,"data":{"ts":5}})"
                                      "\n"
                                      R"({"id":"2","ok":false})"
                                      "\n"}});
    ASSERT_TRUE(helper.listen());
    MacHelperRpcClient client = clientFor(helper.socketPath());

    // The explicit 10 s bound replaces the 300 ms default for this request.
    const HelperRpcResponse response = runTask(client.request(
        QStringLiteral("start"), Json{{"config", "{\"a\": 1}"}, {"log_path", "l"}}, 10s));

    EXPECT_EQ(response.id, QStringLiteral("1"));
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.data, (Json{{"ts", 5}}));
    ASSERT_EQ(helper.received().size(), 1u);
    const QByteArray sent = helper.received()[0];
    ASSERT_TRUE(sent.endsWith('\n'));
    // The request is a single newline-terminated line whose body equals the compact dump of the
    // parsed JSON.
    EXPECT_EQ(sent.count('\n'), 1);
    const Json request = Json::parse(sent.toStdString());
    EXPECT_EQ(sent.chopped(1).toStdString(), request.dump());
    EXPECT_EQ(request["action"], "start");
    EXPECT_EQ(request["config"], "{\"a\": 1}");
    // The connection is closed once the reply is in.
    EXPECT_TRUE(test::waitUntil([&] { return helper.ended() == 1; }, 20s));
}

TEST(MacHelperRpcClientTest, ReadsTheFirstLineHoweverItArrives) {
    struct Case {
        const char* name;
        QList<QByteArray> writes;
        bool ok;
        QString error;
    };
    // A reply that parses badly is no transport failure: it yields a response with ok false and
    // the parser's error text. Bytes after the first newline, even invalid UTF-8, are never
    // decoded.
    const Case cases[] = {
        {"not JSON", {"not json\n"}, false, QStringLiteral("invalid helper response")},
        {"not an object", {"[\"ok\",true]\n"}, false, QStringLiteral("invalid helper response")},
        // "é" split between two writes, and the line's end in a write of its own.
        {"cut anywhere",
         {"{\"ok\":true,\"error\":\"caf\xc3", "\xa9\"}", "\n"},
         true,
         QStringLiteral("café")},
        {"bytes after the line are not read",
         {"{\"ok\":true,\"error\":\"\"}\n\xff\xfe"},
         true,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHelper helper({.writes = c.writes});
        ASSERT_TRUE(helper.listen());
        MacHelperRpcClient client = clientFor(helper.socketPath(), 10s);
        const HelperRpcResponse response = ping(client);
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(response.error, c.error);
    }
}

TEST(MacHelperRpcClientTest, FailuresWithoutAReplyLine) {
    struct Case {
        const char* name;
        ScriptedHelper::Script script;
        Kind kind;
        const char* text;
    };
    // Each case ends without a usable line. Silence and a reply past the bound time out. A close
    // before any newline, even after part of a line, is noElement. Bytes that are not valid UTF-8,
    // a surrogate encoded in UTF-8, and a sequence cut by the newline or by the close all fail
    // decoding.
    const Case cases[] = {
        {"silence", {.close = false}, Kind::timeout, "the helper did not reply within 300 ms"},
        {"reply after the bound",
         {.writes = {"{\"ok\":true}\n"}, .delay = 3s},
         Kind::timeout,
         "the helper did not reply within 300 ms"},
        {"close without a line",
         {},
         Kind::noElement,
         "no element: the helper closed the connection without a reply line"},
        {"close after part of a line",
         {.writes = {"{\"ok\":true}"}},
         Kind::noElement,
         "no element: the helper closed the connection without a reply line"},
        {"invalid UTF-8 and silence",
         {.writes = {"{\"ok\":\xff"}, .close = false},
         Kind::decoding,
         "the helper's reply is not valid UTF-8"},
        {"a surrogate in the line",
         {.writes = {"{\"error\":\"\xed\xa0\x80\"}\n"}},
         Kind::decoding,
         "the helper's reply is not valid UTF-8"},
        {"a sequence cut by the line's end",
         {.writes = {"{\"ok\":true}\xc3\n"}},
         Kind::decoding,
         "the helper's reply is not valid UTF-8"},
        {"a sequence cut by the close",
         {.writes = {"{\"ok\":true}\xe2\x82"}},
         Kind::decoding,
         "the helper's reply is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHelper helper(c.script);
        ASSERT_TRUE(helper.listen());
        MacHelperRpcClient client = clientFor(helper.socketPath());
        // failureOf fails the test if the ping returns a response instead of throwing.
        const auto [kind, text] = failureOf([&] { ping(client); });
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(text, c.text);
        // Each failure uses exactly one connection, and that connection is then seen to end,
        // waited for up to 20 s.
        EXPECT_EQ(helper.connections(), 1);
        EXPECT_TRUE(test::waitUntil([&] { return helper.ended() == 1; }, 20s));
    }
}

TEST(MacHelperRpcClientTest, UnreachableSocketsAreSocketErrors) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.sock"));
    const QString notListening = dir.filePath(QStringLiteral("stale.sock"));
    // A socket file left behind by a daemon that is gone.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(notListening);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    // A missing file and a stale socket both fail as socket errors whose text names the path,
    // followed by the system's reason.
    for (const QString& socketPath : {missing, notListening}) {
        SCOPED_TRACE(socketPath.toStdString());
        MacHelperRpcClient client = clientFor(socketPath);
        const auto [kind, text] = failureOf([&] { ping(client); });
        EXPECT_EQ(kind, Kind::socket);
        EXPECT_TRUE(QString::fromStdString(text).startsWith(
            QStringLiteral("cannot connect to the helper at ") + socketPath + QStringLiteral(": ")))
            << text;
    }
}

TEST(MacHelperRpcClientTest, AConnectionThatIsNotTakenTimesOut) {
    // A listener with no room left in its queue: further connections wait until the bound.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("full.sock")));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 0 and no accept calls: the loop fills the queue with non-blocking connects
    // until one reports EAGAIN, making at most 64 attempts.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        queued.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            // A non-blocking connect to a full Unix socket queue fails with EAGAIN; any other
            // error means the setup is not the one the test needs.
            ASSERT_EQ(errno, EAGAIN);
            break;
        }
    }

    // The client's own connect then waits in vain, and the failure is a timeout that names the
    // path and the 300 ms bound.
    MacHelperRpcClient client = clientFor(QString::fromUtf8(path));
    const auto [kind, text] = failureOf([&] { ping(client); });
    EXPECT_EQ(kind, Kind::timeout);
    EXPECT_EQ(text,
              "the helper at " + path.toStdString() + " did not take the connection within 300 ms");

    for (const int fd : queued) {
        ::close(fd);
    }
    ::close(listener);
}

TEST(MacHelperRpcClientTest, SendsNothingToASocketServedByAnotherUser) {
    ScriptedHelper helper({.writes = {"{\"ok\":true}\n"}});
    ASSERT_TRUE(helper.listen());
    // The trusted uid is one above the real one, so the helper's own uid never matches.
    const uid_t other = ::getuid() + 1;
    MacHelperRpcClient client(
        {.socketPath = helper.socketPath(), .defaultTimeout = 10s, .trustedPeerUid = other});

    const auto [kind, text] = failureOf([&] { ping(client); });

    EXPECT_EQ(kind, Kind::untrustedPeer);
    // The message names the socket, the uid actually serving it and the uid required, and states
    // that nothing was sent.
    EXPECT_EQ(QString::fromStdString(text),
              QStringLiteral("the helper socket at %1 is served by uid %2, not by uid %3; "
                             "nothing was sent")
                  .arg(helper.socketPath())
                  .arg(::getuid())
                  .arg(other));
    // The helper sees its connection end with no bytes received, so the peer check happens before
    // the request is written.
    ASSERT_TRUE(test::waitUntil([&] { return helper.ended() == 1; }, 20s));
    EXPECT_TRUE(helper.received()[0].isEmpty());
}

}  // namespace
}  // namespace tolvex
