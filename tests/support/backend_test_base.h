#pragma once

#include <QStringList>

#include "support/logged_test.h"

namespace tolvex::test {

// For tests of the backend client and the endpoint resolver: a logged test (a temporary
// runtime folder with the log open) with preferences in memory, a new app state, the record
// converters registered and the resolver back at its defaults; the backend client and the
// guest sign-in hook are dropped afterwards.
class BackendTestBase : public LoggedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The log's lines that contain `marker`, without their time stamps ("INFO [HTTP] ...").
    QStringList logLines(const QString& marker) const;
    QStringList resolverLines() const { return logLines(QStringLiteral("[api-endpoint]")); }
    void clearLog();
};

}  // namespace tolvex::test
