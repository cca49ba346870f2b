#pragma once

#include <QString>

#include <gtest/gtest.h>

#include "common/app_logger.h"
#include "common/clash_const.h"
#include "support/test_support.h"

namespace tolvex::test {

// A test whose app log is open in a temporary runtime folder, so it can check what was logged.
class LoggedTest : public ::testing::Test {
protected:
    void SetUp() override {
        _home.useAsRuntimeDir();
        ASSERT_TRUE(AppLogger::init());
    }
    void TearDown() override {
        AppLogger::closeForTesting();
        ClashCoreConst::resetForTesting();
    }

    static QString logFilePath() { return ClashCoreConst::logPath() + QStringLiteral("/app.log"); }
    static QString logText() { return QString::fromUtf8(readFile(logFilePath())); }

    TempHome _home;
};

}  // namespace tolvex::test
