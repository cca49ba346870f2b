#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include "common/json.h"

namespace tolvex::test {

// The folder that holds the stand-in core built as "libclash_ffi.dylib".
QString standInCoreDir();
QString standInCoreWithoutFreeStringDir();

// A Clash-form configuration for the stand-in core: the fault knobs `faults` when not null,
// `secret` when not empty, and its controller on `address` (port 0 picks a free one, so that
// tests running side by side never meet on a port).
QString standInConfig(const Json& faults = nullptr, const QString& secret = {},
                      const QString& address = QStringLiteral("127.0.0.1:0"));

// Waits until the stand-in core has written its controller's port to `logPath`.
std::optional<quint16> waitForControllerPort(
    const QString& logPath, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Ends a stand-in core's run when the test says, not after a time a busy machine may outrun:
// knob() goes into the configuration's fault knobs, end() makes the file the run looks for.
// The run ends as "exit_after_ms" would end it (with the "fail" or "panic" knob beside it).
class CoreEndSwitch {
public:
    CoreEndSwitch();
    // {"exit_when_file": <path>}, merged into `faults` when given.
    Json knob(Json faults = Json::object()) const;
    void end() const;

private:
    QTemporaryDir _folder;
};

struct HttpAnswer {
    int status = 0;  // 0 when no HTTP answer came
    QByteArray body;
};

// One GET through a fresh client that never uses a proxy; `authorization` becomes the
// "Authorization" header when not empty.
HttpAnswer httpGet(const QUrl& url, const QByteArray& authorization = {});
// The same with any method, and a JSON body when `body` is not empty.
HttpAnswer httpSend(const QByteArray& method, const QUrl& url, const QByteArray& body,
                    const QByteArray& authorization = {});

}  // namespace tolvex::test
