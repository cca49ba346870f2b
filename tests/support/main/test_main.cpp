#if defined(TOLVEX_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#include "fresh_app_state.h"
#elif defined(TOLVEX_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/network_managers.h"
#include "no_installed_helper.h"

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

    const QTemporaryDir noHelper;
    tolvex::test::keepInstalledHelperAway(noHelper);
#if defined(TOLVEX_TEST_WIDGETS)
    // The screens' suites run each in one process.
    tolvex::test::startEachCaseFresh();
#endif

    const int result = RUN_ALL_TESTS();
    // As at the app's exit: nothing may still be on the network while the statics go.
    tolvex::NetworkManagers::endAll();
    return result;
}
