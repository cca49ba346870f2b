#pragma once

#include <chrono>
#include <functional>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

namespace tolvex::test {

// Points HOME at a fresh folder for the life of the object and gives the runtime folder
// (ClashCoreConst::appSupportPath) under it; the old HOME comes back afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString home() const { return _dir.path(); }
    // Sets ClashCoreConst::appSupportPath to the runtime folder under this HOME and creates it.
    QString useAsRuntimeDir();

private:
    QTemporaryDir _dir;
    QByteArray _previousHome;
    bool _hadHome = false;
};

// Runs a coroutine to its end on a nested event loop and returns its result.
template <typename T>
T runTask(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

// Spins the event loop until `condition` holds or `timeout` passes; returns the last answer.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

}  // namespace tolvex::test
