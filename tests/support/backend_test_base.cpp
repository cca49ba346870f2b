/*
 * Prepares and undoes the global state that backend client tests touch, and reads the test log
 * back. SetUp stops early after a fatal failure in the base's setup; TearDown resets the client
 * and the hook first and puts the preferences store away last.
 */
#include "support/backend_test_base.h"

#include <QFile>

#include "common/global_data.h"
#include "common/preferences_store.h"
#include "http/app_http.h"
#include "http/auth_interceptor.h"
#include "model/base_resp.h"
#include "services/api_endpoint_resolver.h"

namespace tolvex::test {

void BackendTestBase::SetUp() {
    LoggedTest::SetUp();
    if (HasFatalFailure()) {
        return;
    }
    PreferencesStore::setInstance(std::make_unique<InMemoryPreferencesStore>());
    ApiEndpointResolver::resetForTesting();
    GlobalData::resetForTesting();
    initJsonConverters();
}

void BackendTestBase::TearDown() {
    AppHttp::resetForTesting();
    AuthInterceptor::setGuestSignIn({});
    GlobalData::resetForTesting();
    ApiEndpointResolver::resetForTesting();
    PreferencesStore::setInstance(nullptr);
    LoggedTest::TearDown();
}

QStringList BackendTestBase::logLines(const QString& marker) const {
    QStringList lines;
    // Example: "[t] INFO [HTTP] GET /v1/user" gives "INFO [HTTP] GET /v1/user"; a matching line
    // without "] " gets indexOf -1, so mid(1) drops only its first character.
    for (const QString& line : logText().split(QLatin1Char('\n'))) {
        if (line.contains(marker)) {
            // "[<time>] LEVEL message": drop the time stamp.
            lines.append(line.mid(line.indexOf(QLatin1String("] ")) + 2));
        }
    }
    return lines;
}

void BackendTestBase::clearLog() {
    // Truncates the file in place rather than removing it, so the file the log has open is kept.
    QFile(logFilePath()).resize(0);
}

}  // namespace tolvex::test
