#pragma once

#include <QStringList>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvex::test {

// For tests of the backend client and the endpoint resolver: a temporary runtime folder with
// the log open, preferences in memory, a new app state, the record converters registered and
// the resolver back at its defaults; the backend client and the guest sign-in hook are
// dropped afterwards.
class BackendTestBase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The log's lines that contain `marker`, without their time stamps ("INFO [HTTP] ...").
    QStringList logLines(const QString& marker) const;
    QStringList resolverLines() const { return logLines(QStringLiteral("[api-endpoint]")); }
    QString logText() const;
    void clearLog();

    TempHome _home;
};

}  // namespace tolvex::test
