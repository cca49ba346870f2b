/*
 * Opens the sign-in web view through a backend that lives in a separately loaded shared library,
 * so the web engine is loaded only when a window is first asked for. One process-wide Module
 * record holds the loaded backend and the test overrides for the library path and the process
 * host, and every public call here reads it. open() asks backend() for the backend; backend()
 * checks that the library exists and asks WebViewSupport for a blocker on every call, and resolves
 * the entry point only while no backend is held. The request becomes the backend's Window, whose
 * stopAt callback logs each address and hands the redirect on.
 */
#include "ui/web/web_view_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include "common/app_logger.h"
#include "controller/web_sign_in.h"
#include "ui/web/web_view_backend.h"

namespace tolvex {
namespace web_view_window_ {
namespace {

// Shared by every call in this file. testPath and testHost stay empty unless tests set them, and
// backend stays null until the entry point returns one.
struct Module {
    QString testPath;
    std::optional<WebViewSupport::Host> testHost;
    WebViewBackend* backend = nullptr;
};

// A function-local static is built on first use, so the order in which static initialisers run
// does not matter.
Module& module() {
    static Module loaded;
    return loaded;
}

// The test path wins while it is set; setting it back to empty returns to the library beside the
// executable.
QString modulePath() {
    if (!module().testPath.isEmpty()) {
        return module().testPath;
    }
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("libtolvex_web_view.so"));
}

void sayUnavailable(const QString& why) {
    AppLogger::ui(QStringLiteral("web view unavailable: ") + why, AppLogLevel::warn);
}

// The module's backend, loaded at the first call; none (logged) when it cannot be. Asked again
// for every window: what the web engine needs of the process may have changed since.
WebViewBackend* backend() {
    Module& loaded = module();
    // isAvailable is also true once a backend is held, so removing the file after loading does not
    // stop later windows.
    if (!WebViewWindow::isAvailable()) {
        sayUnavailable(QStringLiteral("the web-view module %1 is missing").arg(modulePath()));
        return nullptr;
    }
    // The blocker is asked before the held backend is returned, so a process that can no longer
    // run the web engine gets no window even after an earlier one opened.
    const QString blocker =
        WebViewSupport::blocker(loaded.testHost.value_or(WebViewSupport::system()));
    if (!blocker.isEmpty()) {
        sayUnavailable(blocker);
        return nullptr;
    }
    if (loaded.backend != nullptr) {
        return loaded.backend;
    }
    // Never unloaded: the web engine cannot be taken down again within a process.
    QLibrary library(modulePath());
    using Entry = WebViewBackend* (*)();
    // resolve loads the library first; a library that fails to load and a missing symbol both give
    // null, and errorString then holds the reason for the log.
    const auto entry = reinterpret_cast<Entry>(library.resolve("tolvex_web_view_backend"));
    if (entry == nullptr) {
        sayUnavailable(library.errorString());
        return nullptr;
    }
    // The entry's result is kept as it is; a null here makes this call fail, and the next call
    // tries loading again.
    loaded.backend = entry();
    return loaded.backend;
}

}  // namespace
}  // namespace web_view_window_

// True after a successful load even if the file is gone since; otherwise only when the file
// exists, which does not promise that it loads.
bool WebViewWindow::isAvailable() {
    return web_view_window_::module().backend != nullptr ||
           QFileInfo::exists(web_view_window_::modulePath());
}

bool WebViewWindow::open(Request request) {
    WebViewBackend* web = web_view_window_::backend();
    if (web == nullptr) {
        return false;
    }
    // Copied out because request is moved into the stopAt lambda below.
    const QUrl address = request.address;
    std::function<QRect()> area = request.area;
    // Without a caller's area the window covers all of over; the QPointer yields an empty
    // rectangle once over is destroyed instead of reading a dead widget.
    if (!area) {
        area = [over = QPointer<QWidget>(request.over)] {
            return over ? over->geometry() : QRect();
        };
    }
    // stopAt is filled in afterwards because its lambda takes request by move, and these fields
    // still read from request.
    WebViewBackend::Window window{.over = request.over,
                                  .area = std::move(area),
                                  .dataFolder = request.dataFolder,
                                  .clearData = request.clearData,
                                  .stopAt = {},
                                  .title = request.title,
                                  .closeName = request.closeName};
    window.stopAt = [request = std::move(request)](const QUrl& seen) {
        AppLogger::ui(request.name + QStringLiteral(" webview url: ") + loggableAddress(seen),
                      AppLogLevel::debug);
        // False lets the page load the address.
        if (!isSignInRedirect(seen, request.redirect)) {
            return false;
        }
        // Not from inside the web engine's own call.
        QTimer::singleShot(1, [onRedirect = request.onRedirect, seen] { onRedirect(seen); });
        return true;
    };
    web->open(address, std::move(window));
    return true;
}

// Does nothing until a backend has been loaded; it never loads the library just to close a window.
void WebViewWindow::closeAll() {
    if (web_view_window_::module().backend != nullptr) {
        web_view_window_::module().backend->closeAll();
    }
}

bool WebViewWindow::isOpen() {
    return web_view_window_::module().backend != nullptr &&
           web_view_window_::module().backend->isOpen();
}

QString WebViewWindow::dataFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("TolvexWebView"));
}

void WebViewWindow::setModuleForTesting(const QString& path) {
    web_view_window_::module().testPath = path;
}

void WebViewWindow::setHostForTesting(std::optional<WebViewSupport::Host> host) {
    web_view_window_::module().testHost = std::move(host);
}

}  // namespace tolvex
