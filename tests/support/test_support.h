#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

namespace tolvex::test {

// Sets an environment variable for the life of the object; the old value, or its absence,
// comes back afterwards.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const QByteArray& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* _name;
    QByteArray _previous;
    bool _wasSet = false;
};

// Points HOME at a fresh folder for the life of the object and gives the runtime folder
// (ClashCoreConst::appSupportPath) under it; the old HOME comes back afterwards.
class TempHome {
public:
    TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString home() const { return _dir.path(); }
    // Sets ClashCoreConst::appSupportPath to the runtime folder under this HOME and creates it.
    QString useAsRuntimeDir();

private:
    QTemporaryDir _dir;
    ScopedEnvironmentVariable _homeVariable;
};

// Sets ClashCoreConst::appSupportPath to the runtime folder under the HOME in the environment
// and creates it; gives its path.
QString useRuntimeDirUnderHome();

namespace detail {

// QCoro::waitFor never returns from a task that throws, so the error is caught inside the
// coroutine and thrown again once the loop is left.
template <typename T>
QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task, std::exception_ptr* error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr* error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}

}  // namespace detail

// Runs a coroutine to its end on a nested event loop and returns its result, or throws what
// it threw.
template <typename T>
T runTask(QCoro::Task<T> task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::settle(std::move(task), &error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> result = QCoro::waitFor(detail::settle(std::move(task), &error));
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*result);
    }
}

// Spins the event loop until `condition` holds or `timeout` passes; returns the last answer.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// The permission bits of the file or folder at `path` itself (a link's own, not its
// target's); a failure to read them fails the test.
unsigned modeOf(const QString& path);

// Writes `bytes` to a new file at `path` with `mode`, as another program would have left it.
void writeFileWithMode(const QString& path, const QByteArray& bytes, unsigned mode);

// The most memory this process has held at once (its VmHWM), in bytes.
qint64 peakResidentBytes();

}  // namespace tolvex::test
