#include "support/stand_in_program.h"

#include <chrono>
#include <stdexcept>

#include <QFile>
#include <QUrl>

#include "fixture_paths.h"
#include "support/stand_in_core.h"
#include "support/test_support.h"

namespace tolvex::test {

using namespace std::chrono_literals;

namespace stand_in_script {

// Example: answer({{"a", 1}}) gives {"json": {"a": 1}, "status": 200}.
StandInJson answer(StandInJson body, int status) {
    return {{"json", std::move(body)}, {"status", status}};
}

// envelope(x) gives a status-200 answer whose json is {"code": 0, "msg": "ok", "data": x}.
StandInJson envelope(StandInJson data) {
    return answer({{"code", 0}, {"msg", "ok"}, {"data", std::move(data)}});
}

StandInJson route(const char* method, const char* path, StandInJson replies) {
    return {{"path", path}, {"method", method}, {"replies", std::move(replies)}};
}

// One route: GET /version replies {"version": "elsewhere"}.
StandInJson coreController() {
    return {{"routes", {route("GET", "/version", {answer({{"version", "elsewhere"}})})}}};
}

}  // namespace stand_in_script

StandInProgram::StandInProgram(const StandInJson& script, int instances) {
    if (!_dir.isValid()) {
        throw std::runtime_error("no folder for the stand-in backend's script");
    }
    const QString scriptPath = _dir.filePath(QStringLiteral("script.json"));
    const QString portFile = _dir.filePath(QStringLiteral("ports"));
    const QString stderrPath = _dir.filePath(QStringLiteral("stderr"));
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QByteArray::fromStdString(script.dump())) < 0) {
        throw std::runtime_error("the stand-in backend's script cannot be written");
    }
    file.close();
    // Standard output is discarded. Standard error goes to a file, so that a failed start can
    // quote it in the exception.
    _program.setStandardOutputFile(QProcess::nullDevice());
    _program.setStandardErrorFile(stderrPath);
    _program.start(QString::fromUtf8(fixtures::standInBackend),
                   {QStringLiteral("--script"), scriptPath, QStringLiteral("--instances"),
                    QString::number(instances), QStringLiteral("--port-file"), portFile});
    const bool started = waitUntil(
        [&] { return QFile::exists(portFile) || _program.state() == QProcess::NotRunning; }, 20s);
    const QList<QByteArray> lines = readFile(portFile).trimmed().split('\n');
    // The number of port lines must equal `instances`; otherwise construction throws.
    if (!started || lines.size() != instances) {
        throw std::runtime_error("the stand-in backend did not come up: " +
                                 readFile(stderrPath).toStdString());
    }
    for (const QByteArray& line : lines) {
        _ports.append(line.toUShort());
    }
}

StandInProgram::~StandInProgram() {
    // Kills the program and waits for it, so that it does not outlive the object.
    _program.kill();
    _program.waitForFinished();
}

QString StandInProgram::origin(quint16 port) {
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void StandInProgram::control(quint16 port, const char* command, const StandInJson& body) const {
    const HttpAnswer reply =
        httpSend(QByteArrayLiteral("POST"),
                 QUrl(origin(port) + QStringLiteral("/__stand-in/") + QLatin1String(command)),
                 QByteArray::fromStdString(body.dump()));
    if (reply.status != 200) {
        throw std::runtime_error("the stand-in backend refused /__stand-in/" +
                                 std::string(command) + ": " + reply.body.toStdString());
    }
}

QList<RecordedRequest> StandInProgram::requests(quint16 port) const {
    const HttpAnswer reply = httpGet(QUrl(origin(port) + QStringLiteral("/__stand-in/requests")));
    // Parsing is done without exceptions, so bad JSON gives a value that is not an array, and that
    // leads to the throw below.
    const StandInJson log = StandInJson::parse(reply.body.toStdString(), nullptr, false);
    if (reply.status != 200 || !log.is_array()) {
        throw std::runtime_error("the stand-in backend's log cannot be read");
    }
    QList<RecordedRequest> requests;
    for (const StandInJson& entry : log) {
        requests.append(RecordedRequest::fromJson(entry));
    }
    return requests;
}

QList<RecordedRequest> StandInProgram::requestsTo(quint16 port, const QByteArray& path) const {
    QList<RecordedRequest> matching;
    // The loop walks a temporary list by non-const reference, so matching requests can be moved
    // out instead of copied.
    for (RecordedRequest& request : requests(port)) {
        if (request.pathWithoutQuery() == path) {
            matching.append(std::move(request));
        }
    }
    return matching;
}

}  // namespace tolvex::test
