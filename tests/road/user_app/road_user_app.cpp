// The road's app as a program of its own, so that a test can run it as another user beside a
// daemon of its own: the daemon tells users apart only by the peer of each connection.
//
//   tolvex_road_user_app --socket PATH --home DIR --networksetup DIR [--uid N]
//
// Leads a process group of its own, and gives up root for uid N first, when given. Says on standard output, one line each: "ready"
// once start-up is over, "status <name>" for each status the connection service publishes,
// "toast <text>" for each toast, "failed <why>" before it ends early. Reads commands on standard
// input: "connect" (to the first node; the stand-in core's fault knobs may follow as a JSON
// object, and "controller <port>" says where its controller will be), "disconnect", "quit"
// (the app's own exit).
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include "common/async.h"
#include "di/app_exit.h"
#include "common/network_managers.h"
#include "helper_test_support.h"
#include "road/road_app.h"
#include "road/road_environment.h"
#include "support/free_port.h"
#include "support/main/no_installed_helper.h"

namespace {

using namespace tolvex;
using namespace tolvex::test;

struct Arguments {
    QString socket;
    QString home;
    QString networksetup;
    std::optional<uid_t> uid;
};

std::optional<Arguments> readArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (name == "--socket") {
            arguments.socket = value;
        } else if (name == "--home") {
            arguments.home = value;
        } else if (name == "--networksetup") {
            arguments.networksetup = value;
        } else if (name == "--uid") {
            arguments.uid = static_cast<uid_t>(value.toUInt());
        } else {
            return std::nullopt;
        }
    }
    if (arguments.socket.isEmpty() || arguments.home.isEmpty() ||
        arguments.networksetup.isEmpty()) {
        return std::nullopt;
    }
    return arguments;
}

void say(const QString& line) {
    std::cout << line.toStdString() << std::endl;
}

// Relays what the app records as it comes, and carries out the commands.
class Relay {
public:
    explicit Relay(RoadEnvironment& environment, RoadApp& app)
        : _environment(environment), _app(app), _commands(STDIN_FILENO, QSocketNotifier::Read) {
        QObject::connect(&_pump, &QTimer::timeout, [this] { _relay(); });
        _pump.start(10);
        QObject::connect(&_commands, &QSocketNotifier::activated, [this] { _readCommand(); });
    }

private:
    void _relay() {
        for (; _statuses < _app.statuses().size(); ++_statuses) {
            say(QStringLiteral("status ") + toString(_app.statuses()[_statuses]));
        }
        for (; _toasts < _app.toasts().size(); ++_toasts) {
            say(QStringLiteral("toast ") + _app.toasts()[_toasts].text);
        }
    }

    void _readCommand() {
        std::string command;
        if (!std::getline(std::cin, command) || command == "quit") {
            // The app's own exit: a connection is stopped, the system proxy put back.
            _commands.setEnabled(false);
            startDetached(exitApp(), QStringLiteral("the exit failed"));
        } else if (command.rfind("connect", 0) == 0) {
            // The stand-in core's fault knobs may follow, as one JSON object.
            const std::string knobs = command.substr(std::string("connect").size());
            const StandInJson faults = knobs.find('{') == std::string::npos
                                           ? StandInJson()
                                           : StandInJson::parse(knobs, nullptr, false);
            if (faults.is_discarded()) {
                say(QStringLiteral("refused knobs that are no JSON object"));
                return;
            }
            const quint16 port = freeLoopbackPort();
            _environment.backend().scriptNodeConfig(port, faults);
            say(QStringLiteral("controller ") + QString::number(port));
            _app.nodes().setProtocol(kTcpProtocol);
            startDetached(_app.nodes().start(), QStringLiteral("the connect failed"));
        } else if (command == "disconnect") {
            _app.nodes().stop();
        }
    }

    RoadEnvironment& _environment;
    RoadApp& _app;
    QSocketNotifier _commands;
    QTimer _pump;
    std::size_t _statuses = 0;
    std::size_t _toasts = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> arguments = readArguments(argc, argv);
    if (!arguments) {
        std::cerr << "usage: tolvex_road_user_app --socket PATH --home DIR --networksetup DIR "
                     "[--uid N]\n";
        return 2;
    }
    // A group of its own, which the test ends whole when it kills the app: the backend program
    // it starts would otherwise outlive it.
    ::setpgid(0, 0);
    // Before any thread is made: a process of that user's from here on.
    if (arguments->uid && !helper::test::give_up_root_for(*arguments->uid)) {
        say(QStringLiteral("failed the system refused to give up root"));
        return 3;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QCoreApplication application(argc, argv);
    const QTemporaryDir noHelper;
    keepInstalledHelperAway(noHelper);
    int result = 0;
    try {
        RoadEnvironment environment({.helperSocket = arguments->socket,
                                     .home = arguments->home,
                                     .networksetupFolder = arguments->networksetup});
        RoadApp app(environment, {});
        if (!app.waitForStartUp()) {
            say(QStringLiteral("failed start-up did not come about"));
            return 4;
        }
        say(QStringLiteral("ready"));
        Relay relay(environment, app);
        result = QCoreApplication::exec();
    } catch (const std::exception& e) {
        say(QStringLiteral("failed ") + QString::fromUtf8(e.what()));
        result = 5;
    }
    NetworkManagers::endAll();
    return result;
}
