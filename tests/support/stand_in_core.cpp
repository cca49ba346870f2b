#include "support/stand_in_core.h"

#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>

#include "fixture_paths.h"
#include "support/test_support.h"

namespace tolvex::test {

QString standInCoreDir() {
    // path() of the fixture file is the folder that contains it.
    return QFileInfo(QString::fromUtf8(fixtures::standInCore)).path();
}

QString standInCoreWithoutFreeStringDir() {
    return QFileInfo(QString::fromUtf8(fixtures::standInCoreWithoutFreeString)).path();
}

QString standInConfig(const Json& faults, const QString& secret, const QString& address) {
    Json config = {{"mixed-port", 7890}, {"external-controller", address.toStdString()}};
    if (!secret.isEmpty()) {
        config["secret"] = secret.toStdString();
    }
    if (!faults.is_null()) {
        config["x-stand-in-core"] = faults;
    }
    return QString::fromStdString(config.dump());
}

CoreEndSwitch::CoreEndSwitch() {
    // Throwing here means knob() never hands out a path inside a folder that does not exist.
    if (!_folder.isValid()) {
        throw std::runtime_error("no temporary folder for the core's end: " +
                                 _folder.errorString().toStdString());
    }
}

Json CoreEndSwitch::knob(Json faults) const {
    faults["exit_when_file"] = _folder.filePath(QStringLiteral("end")).toStdString();
    return faults;
}

void CoreEndSwitch::end() const {
    // Opening for writing creates the empty file; only its existence matters. It is closed when
    // `file` goes out of scope.
    QFile file(_folder.filePath(QStringLiteral("end")));
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("the core's end could not be made: " +
                                 file.errorString().toStdString());
    }
}

std::optional<quint16> waitForControllerPort(const QString& logPath,
                                             std::chrono::milliseconds timeout) {
    static const QRegularExpression line(QStringLiteral("controller listening at [0-9.]+:(\\d+)"));
    std::optional<quint16> port;
    waitUntil(
        [&] {
            // The whole log is read again on each poll, so the line is found whenever it was
            // written.
            const auto match = line.match(QString::fromUtf8(readFile(logPath)));
            if (match.hasMatch()) {
                port = static_cast<quint16>(match.captured(1).toUInt());
            }
            return port.has_value();
        },
        timeout);
    return port;
}

HttpAnswer httpSend(const QByteArray& method, const QUrl& url, const QByteArray& body,
                    const QByteArray& authorization) {
    QNetworkAccessManager manager;
    // NoProxy keeps a system proxy setting from routing these loopback calls.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    if (!authorization.isEmpty()) {
        request.setRawHeader("Authorization", authorization);
    }
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
    }
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    waitUntil([reply] { return reply->isFinished(); }, std::chrono::seconds(20));
    HttpAnswer answer;
    // A reply without an HTTP status, such as a refused connection, gives 0 here.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    // The reply is deleted explicitly before the manager on the stack goes away.
    delete reply;
    return answer;
}

HttpAnswer httpGet(const QUrl& url, const QByteArray& authorization) {
    return httpSend(QByteArrayLiteral("GET"), url, {}, authorization);
}

}  // namespace tolvex::test
