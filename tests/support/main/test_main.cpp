#if defined(TOLVEX_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(TOLVEX_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "channel/mac_helper_client.h"
#include "common/network_managers.h"

// Tests run under a Qt event loop, as the app does: coroutines, timers and sockets need one.
// Controller tests get a GUI application (images, the clipboard) and screen tests a widget
// application, both on the offscreen platform unless the environment names another.
int main(int argc, char** argv) {
    // Also when CTest lists the cases, which it does without the tests' environment. A test
    // that needs a real display names its platform itself.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    // A daemon installed on this machine would otherwise run the cores of tests that never
    // meant to reach one: the helper client looks for a socket that nothing serves, unless a
    // test starts a daemon of its own.
    const QTemporaryDir noHelper;
    tolvex::MacHelperClient::Settings helper;
    helper.rpc.socketPath = noHelper.filePath(QStringLiteral("helper.sock"));
    tolvex::MacHelperClient::setDefaultsForTesting(helper);

    const int result = RUN_ALL_TESTS();
    // As at the app's exit: nothing may still be on the network while the statics go.
    tolvex::NetworkManagers::endAll();
    return result;
}
