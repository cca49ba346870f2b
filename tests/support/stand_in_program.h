#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "stand_in_backend/stand_in_backend.h"

namespace tolvex::test {

// The stand-in backend run as its own program (tolvex-stand-in-backend) with a script and one or
// more endpoints on 127.0.0.1, scripted and read through its control paths. Its request log
// lives in the other process, so it never counts against the resources of whoever talks to it.
class StandInProgram {
public:
    // Throws std::runtime_error when the program cannot be started with `script`.
    StandInProgram(const StandInJson& script, int instances);
    ~StandInProgram();
    StandInProgram(const StandInProgram&) = delete;
    StandInProgram& operator=(const StandInProgram&) = delete;

    // The endpoints' ports, in the order the program started them.
    const QList<quint16>& ports() const { return _ports; }
    static QString origin(quint16 port);

    // POST /__stand-in/<command> to the endpoint on `port`; throws std::runtime_error when it
    // is refused.
    void control(quint16 port, const char* command, const StandInJson& body) const;
    // Replaces one route of the endpoint on `port`.
    void route(quint16 port, const StandInJson& entry) const { control(port, "route", entry); }
    // Every request the endpoint on `port` heard, in order.
    QList<RecordedRequest> requests(quint16 port) const;
    // Only those to `path` (without the query).
    QList<RecordedRequest> requestsTo(quint16 port, const QByteArray& path) const;

private:
    QTemporaryDir _dir;
    QProcess _program;
    QList<quint16> _ports;
};

// The pieces of a stand-in script.
namespace stand_in_script {
// A reply as the script writes it.
StandInJson answer(StandInJson body, int status = 200);
// The backend's envelope around `data`.
StandInJson envelope(StandInJson data);
StandInJson route(const char* method, const char* path, StandInJson replies);
// A script under which the program answers "/version" as a core's controller does: the
// controller of the core a scripted daemon says it runs.
StandInJson coreController();
}  // namespace stand_in_script

}  // namespace tolvex::test
