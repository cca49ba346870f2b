#include <QCoreApplication>

#include <gtest/gtest.h>

// Tests run under a Qt event loop, as the app does: coroutines, timers and sockets need one.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
