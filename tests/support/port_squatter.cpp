#include "support/port_squatter.h"

#include "fixture_paths.h"
#include "support/test_support.h"

namespace tolvex::test {

PortSquatter::PortSquatter(QList<quint16> ports) {
    QStringList arguments;
    for (const quint16 port : ports) {
        arguments << QString::number(port);
    }
    _process.start(QString::fromUtf8(fixtures::portSquatter), arguments);
    _listening = waitUntil([this] {
        _output += QString::fromUtf8(_process.readAllStandardOutput());
        return _output.startsWith(QLatin1String("listening\n")) ||
               _process.state() == QProcess::NotRunning;
    }) && _process.state() == QProcess::Running;
}

PortSquatter::~PortSquatter() {
    _process.kill();
    _process.waitForFinished();
}

QString PortSquatter::requests() {
    // The squatter writes a request down before it answers it, so whatever it was asked is in
    // the pipe by now; the loop may not have read it from there yet.
    while (_process.waitForReadyRead(0)) {
    }
    _output += QString::fromUtf8(_process.readAllStandardOutput());
    return _output.mid(QStringLiteral("listening\n").size());
}

}  // namespace tolvex::test
