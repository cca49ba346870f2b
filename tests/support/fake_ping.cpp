/*
 * Runs the fake ping from a private folder placed first on PATH and talks to it through files
 * there. The test writes mode and time, and the tool leaves args, lc_all, pid and signal for the
 * readers to pick up.
 */
#include "support/fake_ping.h"

#include <stdexcept>

#include <QFile>

#include "fixture_paths.h"
#include "support/test_support.h"

namespace tolvex::test {

// The folder goes ahead of the inherited PATH, so a bare "ping" resolves to the copy first.
FakePing::FakePing() : _path("PATH", QFile::encodeName(_dir.path()) + ':' + qgetenv("PATH")) {
    const QString copy = _dir.filePath(QStringLiteral("ping"));
    // Both the copy and setting owner read, write and execute are required; if either step fails,
    // the constructor throws.
    if (!QFile::copy(QString::fromUtf8(fixtures::fakePing), copy) ||
        !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        throw std::runtime_error("cannot copy the fake ping tool");
    }
}

void FakePing::setMode(const QString& mode) {
    write(QStringLiteral("mode"), mode);
}

void FakePing::setReplyTime(const QString& time) {
    write(QStringLiteral("time"), time);
}

bool FakePing::ran() const {
    return QFile::exists(_dir.filePath(QStringLiteral("args")));
}

QStringList FakePing::arguments() const {
    QString text = read(QStringLiteral("args"));
    // With the break removed, a single argument gives a one-element list rather than a trailing
    // empty one.
    text.chop(1);  // the last line's break
    return text.split(u'\n');
}

QString FakePing::lcAll() const {
    return read(QStringLiteral("lc_all")).trimmed();
}

qint64 FakePing::pid() const {
    return read(QStringLiteral("pid")).trimmed().toLongLong();
}

bool FakePing::wasInterrupted() const {
    // trimmed() drops the line break the tool writes, so the comparison is exact.
    return read(QStringLiteral("signal")).trimmed() == u"interrupted";
}

QString FakePing::read(const QString& name) const {
    return QString::fromUtf8(readFile(_dir.filePath(name)));
}

void FakePing::write(const QString& name, const QString& text) {
    QFile file(_dir.filePath(name));
    // QFile's WriteOnly replaces the earlier content, so each call sets the value anew; a failure
    // throws rather than leave the tool in an unknown mode.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
        throw std::runtime_error("cannot steer the fake ping tool");
    }
}

}  // namespace tolvex::test
