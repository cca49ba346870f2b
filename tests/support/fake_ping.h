#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/test_support.h"

namespace tolvex::test {

// A copy of the stand-in ping tool (tests/fixtures/fake_ping) in a folder of its own, first on
// PATH for the life of the object. Its behaviour is chosen with setMode(); what it was run
// with is read back from the files it leaves.
class FakePing {
public:
    FakePing();
    FakePing(const FakePing&) = delete;
    FakePing& operator=(const FakePing&) = delete;

    // "reply", "timeout", "unknown", "linger" (a reply, then running until interrupted) or
    // "hang" (no output, ignores interrupts).
    void setMode(const QString& mode);
    void setReplyTime(const QString& time);

    bool ran() const;
    QStringList arguments() const;  // of the last run
    QString lcAll() const;
    qint64 pid() const;
    bool wasInterrupted() const;

private:
    QString read(const QString& name) const;
    void write(const QString& name, const QString& text);

    QTemporaryDir _dir;
    ScopedEnvironmentVariable _path;
};

}  // namespace tolvex::test
