// The app's own QApplication on a real display, its QObjects counted from the first one on.
#include <gtest/gtest.h>

#include "road/process_resources.h"
#include "ui/shell/guarded_application.h"

int main(int argc, char** argv) {
    tolvex::test::ProcessResources::countQObjects();
    tolvex::GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
