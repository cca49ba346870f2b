#pragma once

#include <QList>
#include <QProcess>
#include <QString>

namespace tolvex::test {

// The port squatter fixture run as a program of its own (another program on this machine, not
// the app), listening on the loopback at `ports`. Killed when it goes.
class PortSquatter {
public:
    explicit PortSquatter(QList<quint16> ports);
    ~PortSquatter();
    PortSquatter(const PortSquatter&) = delete;
    PortSquatter& operator=(const PortSquatter&) = delete;

    // Whether it has bound every port.
    bool listening() const { return _listening; }
    // Every request head it received, as it wrote them down; one it has answered is always in.
    QString requests();

private:
    QProcess _process;
    QString _output;
    bool _listening = false;
};

}  // namespace tolvex::test
