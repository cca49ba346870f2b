/*
 * Loads the proxy core library with dlopen, trying each candidate path in order, and binds its
 * three exports into a ClashrustFfi that calls them directly. The folder the candidates are built
 * from comes from one process-wide seam, guarded by a mutex so a test may set it from any thread,
 * and falls back to the executable's own folder. startBlocking turns the three texts into UTF-8,
 * calls clash_start on the caller's thread and hands the returned buffer to clash_free_string
 * through a unique_ptr. Each candidate that fails adds one line to the message of the final
 * ClashFfiLoadException.
 */
#include "channel/clashrust_ffi.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace tolvex {
namespace {

struct LibraryDirSeam {
    std::mutex mutex;
    QString dir;
};

// A function-local static, built on first use and kept for the whole process, so every caller
// shares one folder and one mutex.
LibraryDirSeam& libraryDirSeam() {
    static LibraryDirSeam seam;
    return seam;
}

// The loader's last failure, without the path in front that glibc repeats: each line of the
// load failure already starts with the path.
QString dlerrorText(const QString& path) {
    // dlerror forgets its text once read, so it is read once here; null means nothing failed since
    // the last read.
    const char* raw = ::dlerror();
    QString text = raw ? QString::fromLocal8Bit(raw) : QStringLiteral("unknown loader error");
    const QString repeated = path + QStringLiteral(": ");
    if (text.startsWith(repeated)) {
        text.remove(0, repeated.size());
    }
    return text;
}

void requireNoNul(const QString& text, const char* what) {
    if (text.contains(QChar(u'\0'))) {
        throw std::invalid_argument(std::string(what) + " contains a NUL character");
    }
}

}  // namespace

QStringList ClashrustFfi::candidateLibraryPaths() {
    QString dir;
    {
        std::lock_guard lock(libraryDirSeam().mutex);
        dir = libraryDirSeam().dir;
    }
    if (dir.isEmpty()) {
        dir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    }
    const QString name = QString::fromLatin1(kLibraryName);
    // The first candidate that loads wins, so the order matters; the bare name comes last and
    // leaves the search to dlopen itself.
    return {dir + u'/' + name, dir + QStringLiteral("/lib/") + name,
            dir + QStringLiteral("/../Frameworks/") + name, name};
}

void ClashrustFfi::setLibraryDirForTesting(const QString& dir) {
    std::lock_guard lock(libraryDirSeam().mutex);
    libraryDirSeam().dir = dir;
}

ClashrustFfi ClashrustFfi::load() {
    return load(candidateLibraryPaths());
}

ClashrustFfi ClashrustFfi::load(const QStringList& candidates) {
    QStringList failures;
    for (const QString& path : candidates) {
        // RTLD_LAZY resolves each function on its first call; RTLD_LOCAL keeps this copy's symbols
        // from resolving references in libraries loaded later.
        void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr) {
            failures << path + QStringLiteral(": ") + dlerrorText(path);
            continue;
        }
        QString missing;
        // dlerror is cleared before each dlsym so a null address is paired with its own error; all
        // three exports are looked up, but only the first missing one's text is kept.
        const auto lookUp = [&](const char* symbol) -> void* {
            ::dlerror();
            void* address = ::dlsym(handle, symbol);
            if (address == nullptr && missing.isEmpty()) {
                missing = dlerrorText(path);
            }
            return address;
        };
        auto* start = reinterpret_cast<StartFn>(lookUp("clash_start"));
        auto* shutdown = reinterpret_cast<ShutdownFn>(lookUp("clash_shutdown"));
        auto* freeString = reinterpret_cast<FreeStringFn>(lookUp("clash_free_string"));
        // The handle is returned without being closed, which is what keeps every binding valid for
        // the life of the process.
        if (missing.isEmpty()) {
            return ClashrustFfi(path, start, shutdown, freeString);
        }
        // Nothing of this copy is in use, so it may go again.
        ::dlclose(handle);
        failures << path + QStringLiteral(": ") + missing;
    }
    throw ClashFfiLoadException(
        QStringLiteral("failed to load ") + QString::fromLatin1(kLibraryName) +
        QStringLiteral(" from any candidate path:\n") + failures.join(u'\n'));
}

ClashrustFfi::ClashrustFfi(QString libraryPath, StartFn start, ShutdownFn shutdown,
                           FreeStringFn freeString)
    : _libraryPath(std::move(libraryPath)),
      _start(start),
      _shutdown(shutdown),
      _freeString(freeString) {}

std::optional<QString> ClashrustFfi::startBlocking(const QString& config,
                                                   const QString& workingDirectory,
                                                   const QString& logPath) const {
    requireNoNul(config, "the configuration text");
    requireNoNul(workingDirectory, "the working directory");
    requireNoNul(logPath, "the log path");
    const QByteArray configText = config.toUtf8();
    const QByteArray logText = logPath.toUtf8();
    const QByteArray workingText = workingDirectory.toUtf8();

    // The core takes the log path before the working directory.
    char* returned =
        _start(configText.constData(), logText.constData(), workingText.constData(), 1);
    if (returned == nullptr) {
        return std::nullopt;
    }
    // From here on clash_free_string frees the buffer whenever this function leaves, also when the
    // UTF-8 check below throws.
    const std::unique_ptr<char, FreeStringFn> owned(returned, _freeString);

    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(returned));
    // A result with a bad byte sequence is refused as a whole rather than returned with
    // replacement characters.
    if (decoder.hasError()) {
        throw std::runtime_error("the text clash_start returned is not valid UTF-8");
    }
    return text;
}

int ClashrustFfi::shutdown() const {
    return _shutdown();
}

}  // namespace tolvex
