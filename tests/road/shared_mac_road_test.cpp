// The road on a Mac that several people use: apps of two users, or two apps of one, beside one
// daemon that serves root and the console's owner only. Each app is the road's program in a
// process of its own, as its user, with its own HOME and its own network settings; the daemon
// is the test daemon with the stand-in core, run as root, the owner of a file of the test's
// playing the console user.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "channel/clash_core_status.h"
#include "helper_test_support.h"
#include "road/road_environment.h"
#include "support/fake_networksetup.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

namespace tolvex::test {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kFirstUser = 61001;
constexpr uid_t kSecondUser = 61002;

using S = ClashCoreStatus;

// How the app app says when the connection service publishes `status`.
QString said(ClashCoreStatus status) {
    return QStringLiteral("status ") + toString(status);
}

const QString kAccessLost =
    QStringLiteral("toast This Mac's VPN helper now serves another user, so your connection has "
                   "ended");

void chownAll(const std::filesystem::path& path, uid_t uid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
        }
    }
}

// One user's app: a HOME and network settings of that user's, kept across runs of the app.
class UserApp {
public:
    UserApp(const std::filesystem::path& base, const std::string& name, uid_t uid,
            const std::filesystem::path& socket)
        : _uid(uid), _home(base / name), _socket(socket) {
        std::filesystem::create_directory(_home);
        std::filesystem::permissions(_home, std::filesystem::perms::owner_all);
        _networksetup.setServices(RoadEnvironment::defaultNetworkServices());
        chownAll(_home, uid);
        chownAll(std::filesystem::path(_networksetup.folder().toStdString()), uid);
    }

    ~UserApp() { end(SIGKILL); }
    UserApp(const UserApp&) = delete;
    UserApp& operator=(const UserApp&) = delete;

    // Starts a run of the app and waits for its start-up to be over.
    bool start() {
        _lines.clear();
        _pending.clear();
        _process = std::make_unique<QProcess>();
        _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(_process.get(), &QProcess::readyReadStandardOutput,
                         [this] { _read(); });
        _process->start(QStringLiteral(TOLVEX_ROAD_USER_APP),
                        {QStringLiteral("--socket"), QString::fromStdString(_socket.string()),
                         QStringLiteral("--home"), QString::fromStdString(_home.string()),
                         QStringLiteral("--networksetup"), _networksetup.folder(),
                         QStringLiteral("--uid"), QString::number(_uid)});
        return said(QStringLiteral("ready"), 60s);
    }

    // Whether the app has said `line` (now, or before the wait is over).
    bool said(const QString& line, std::chrono::milliseconds wait = 30s) {
        return waitUntil([&] { return _lines.contains(line) || _failed(); }, wait) &&
               _lines.contains(line);
    }
    bool sayingNow(const QString& line) const { return _lines.contains(line); }
    QStringList lines() const { return _lines; }

    // Once the system proxy has been applied: the user's services point at the core.
    bool pointsAtTheCore() {
        return waitUntil(
            [this] {
                const std::vector<FakeService> now = services();
                return !now.empty() && now[0].web.server == QStringLiteral("127.0.0.1");
            },
            30s);
    }

    void send(const QByteArray& command) { _process->write(command + '\n'); }

    // An orderly exit, and its exit status; none when it did not end so.
    std::optional<int> quit() {
        send("quit");
        if (!_process->waitForFinished(60000) || _process->exitStatus() != QProcess::NormalExit) {
            return std::nullopt;
        }
        return _process->exitCode();
    }

    // The app ends without a word, as a crash or a forced quit ends it, and what it started
    // with it.
    void end(int signal) {
        if (_process && _process->state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(_process->processId()), signal);
            _process->waitForFinished(60000);
        }
    }

    std::vector<FakeService> services() const { return _networksetup.services(); }
    // What the app said and logged, for a failure's message.
    std::string told() const {
        return (_lines.join(u'\n') + QStringLiteral("\n--- app.log:\n")).toStdString() +
               helper::test::read_file(_home / "Library/Application Support/com.tolvex/log/app.log");
    }

private:
    void _read() {
        _pending += _process->readAllStandardOutput();
        for (qsizetype end = _pending.indexOf('\n'); end >= 0; end = _pending.indexOf('\n')) {
            _lines.append(QString::fromUtf8(_pending.first(end)));
            _pending.remove(0, end + 1);
        }
    }
    bool _failed() const {
        for (const QString& line : _lines) {
            if (line.startsWith(QStringLiteral("failed "))) {
                return true;
            }
        }
        return _process->state() == QProcess::NotRunning;
    }

    uid_t _uid;
    std::filesystem::path _home;
    std::filesystem::path _socket;
    FakeNetworksetup _networksetup;
    std::unique_ptr<QProcess> _process;
    QByteArray _pending;
    QStringList _lines;
};

class SharedMacRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "apps of other users need root to start them";
        }
        // Where other users may reach their HOMEs, as under /Users.
        _base.emplace(std::filesystem::temp_directory_path());
        std::filesystem::permissions(_base->path(), std::filesystem::perms(0755));
        _console = *_base / "console";
        std::ofstream(_console).close();
        giveTheConsoleTo(kFirstUser);
        _daemon.emplace(helper::test::TestDaemon::Options{
            .core_lib_dir = helper::test::install_core(_libraries),
            .console_device = _console,
            .start_wait = 20s});
        ASSERT_TRUE(_daemon->wait_listening()) << _daemon->stderr_text();
    }

    void giveTheConsoleTo(uid_t uid) { ASSERT_EQ(::chown(_console.c_str(), uid, uid), 0); }

    std::unique_ptr<UserApp> appOf(const std::string& name, uid_t uid) {
        return std::make_unique<UserApp>(_base->path(), name, uid, _daemon->socket_path());
    }

    // What the daemon says of its core, asked as root.
    nlohmann::json daemonStatus() {
        const std::string reply = _daemon->request(R"({"id":"t","action":"status"})");
        return nlohmann::json::parse(reply).at("data");
    }
    bool daemonRunsACoreOf(uid_t uid) {
        const nlohmann::json status = daemonStatus();
        return status.at("running") == true && status.value("uid", uid_t(0)) == uid;
    }

    helper::test::TempDir _libraries;
    std::optional<helper::test::TempDir> _base;
    std::filesystem::path _console;
    std::optional<helper::test::TestDaemon> _daemon;
};

// A fast user switch: the second user's app starts while the first one's is connected. The
// second app leaves the first user's core alone (it is live, not its own earlier run), the
// first app learns from the daemon's refusal that its connection is lost, puts its user's proxy
// back and says so once; the second user then connects in its place.
TEST_F(SharedMacRoadTest, ASecondUserAtTheConsoleTakesOverOnlyWhatTheFirstAppSees) {
    const std::unique_ptr<UserApp> first = appOf("first", kFirstUser);
    const std::unique_ptr<UserApp> second = appOf("second", kSecondUser);
    ASSERT_TRUE(first->start()) << first->told();
    first->send("connect");
    ASSERT_TRUE(first->said(said(S::connected)))
        << first->told();
    ASSERT_TRUE(daemonRunsACoreOf(kFirstUser)) << daemonStatus().dump();
    ASSERT_TRUE(first->pointsAtTheCore()) << first->told();

    giveTheConsoleTo(kSecondUser);
    ASSERT_TRUE(second->start()) << second->told();
    EXPECT_TRUE(daemonRunsACoreOf(kFirstUser)) << daemonStatus().dump();

    EXPECT_TRUE(first->said(kAccessLost)) << first->told();
    EXPECT_TRUE(first->said(said(S::disconnected)));
    EXPECT_TRUE(waitUntil(
        [&] { return first->services() == RoadEnvironment::defaultNetworkServices(); }, 30s));

    second->send("connect");
    ASSERT_TRUE(second->said(said(S::connected)))
        << second->told();
    EXPECT_TRUE(daemonRunsACoreOf(kSecondUser)) << daemonStatus().dump();
    EXPECT_EQ(second->lines().filter(QStringLiteral("toast ")), QStringList());

    EXPECT_EQ(first->quit(), 0);
    EXPECT_EQ(first->lines().count(kAccessLost), 1);
    EXPECT_TRUE(daemonRunsACoreOf(kSecondUser)) << "the first user's exit stopped the second's";
    EXPECT_EQ(second->quit(), 0);
    EXPECT_EQ(daemonStatus().at("running"), false);
    EXPECT_EQ(second->services(), RoadEnvironment::defaultNetworkServices());
}

// A second app of the same user with a home of its own (another account folder, a copy run
// from elsewhere) cannot tell a live connection from a leftover by the user alone: the run the
// daemon names is not the one its own preferences keep, and it leaves that core running.
TEST_F(SharedMacRoadTest, ASecondAppOfTheSameUserLeavesTheFirstOnesConnection) {
    const std::unique_ptr<UserApp> first = appOf("first", kFirstUser);
    const std::unique_ptr<UserApp> second = appOf("second", kFirstUser);
    ASSERT_TRUE(first->start()) << first->told();
    first->send("connect");
    ASSERT_TRUE(first->said(said(S::connected))) << first->told();
    ASSERT_TRUE(first->pointsAtTheCore()) << first->told();

    ASSERT_TRUE(second->start()) << second->told();
    EXPECT_TRUE(daemonRunsACoreOf(kFirstUser))
        << daemonStatus().dump() << "\n" << second->told() << "\n" << first->told();
    EXPECT_EQ(second->quit(), 0);
    EXPECT_TRUE(daemonRunsACoreOf(kFirstUser)) << daemonStatus().dump();
    EXPECT_FALSE(first->sayingNow(said(S::disconnected)));

    EXPECT_EQ(first->quit(), 0);
    EXPECT_EQ(daemonStatus().at("running"), false);
    EXPECT_EQ(first->services(), RoadEnvironment::defaultNetworkServices());
}

// An app that ended without its stop (killed) left its core in the daemon and its user's
// services pointed at it: its next run stops that core at start-up and puts the proxy back.
TEST_F(SharedMacRoadTest, TheNextRunOfAnAppThatEndedWithoutItsStopStopsTheCoreItLeft) {
    const std::unique_ptr<UserApp> app = appOf("user", kFirstUser);
    ASSERT_TRUE(app->start()) << app->told();
    app->send("connect");
    ASSERT_TRUE(app->said(said(S::connected)));
    ASSERT_TRUE(app->pointsAtTheCore()) << app->told();
    app->end(SIGKILL);
    ASSERT_TRUE(daemonRunsACoreOf(kFirstUser)) << daemonStatus().dump();

    ASSERT_TRUE(app->start()) << app->told();
    EXPECT_EQ(daemonStatus().at("running"), false) << daemonStatus().dump();
    EXPECT_TRUE(waitUntil(
        [&] { return app->services() == RoadEnvironment::defaultNetworkServices(); }, 30s));
    EXPECT_EQ(app->quit(), 0);
}

}  // namespace
}  // namespace tolvex::test
