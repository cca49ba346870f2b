#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringList>

#include "common/named_exception.h"

namespace tolvex {

// No candidate path gave a usable core library. what() is the text form,
// "ClashFfiLoadException: " and the message.
class ClashFfiLoadException : public NamedException {
public:
    explicit ClashFfiLoadException(QString message)
        : NamedException(QStringLiteral("ClashFfiLoadException"), std::move(message)) {}
};

// The binding of the proxy core library: its three exports looked up by name in one loaded
// copy. A loaded library is never closed, so a binding stays valid for the whole process and
// can be copied freely; each thread that runs the core loads a binding of its own.
class ClashrustFfi {
public:
    static constexpr const char* kLibraryName = "libclash_ffi.dylib";

    // Beside the executable, in its "lib" folder, in "../Frameworks" (left unresolved), and the
    // bare name for the system's own search. The folder is the executable's unless a test has
    // set another one.
    static QStringList candidateLibraryPaths();
    // Uses the first candidate that opens and has all three exports; otherwise throws
    // ClashFfiLoadException naming every path with its own failure.
    static ClashrustFfi load();
    static ClashrustFfi load(const QStringList& candidates);

    // Test seam: the folder that stands for the executable's; empty restores it. Only the
    // candidates are moved, never the bare name.
    static void setLibraryDirForTesting(const QString& dir);

    // Runs the core on the calling thread until it ends; the result text, or nullopt when
    // clash_start returned NULL. Throws std::invalid_argument for a text that holds a NUL
    // character (the library would see it cut short) and std::runtime_error for a result that
    // is not UTF-8; the result is freed exactly once in every case.
    std::optional<QString> startBlocking(const QString& config, const QString& workingDirectory,
                                         const QString& logPath) const;
    // Asks the running core to end; its clash_start returns soon after.
    int shutdown() const;

    const QString& libraryPath() const { return _libraryPath; }

private:
    using StartFn = char* (*)(const char*, const char*, const char*, std::int32_t);
    using ShutdownFn = std::int32_t (*)();
    using FreeStringFn = void (*)(char*);

    ClashrustFfi(QString libraryPath, StartFn start, ShutdownFn shutdown, FreeStringFn freeString);

    QString _libraryPath;
    StartFn _start;
    ShutdownFn _shutdown;
    FreeStringFn _freeString;
};

}  // namespace tolvex
