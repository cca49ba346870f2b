#include "ui/web/web_view_support.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QOpenGLContext>

// Qt Gui's own, exported but declared only in its private headers: what QGuiApplication does at
// start-up for an app that sets Qt::AA_ShareOpenGLContexts.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace tolvex {
namespace web_view_support_ {
namespace {

// Made when the first sign-in window opens rather than at start-up, where the attribute would
// make it: a context loads the graphics driver, which doubles what the idle app holds
// (docs/benchmarks.md). Made before the module loads, the web engine finds it there and does
// not warn that it was started from a plugin.
bool shareOpenGlContexts() {
    if (const QOpenGLContext* shared = QOpenGLContext::globalShareContext()) {
        return shared->isValid();
    }
    auto* share = new QOpenGLContext(qApp);
    if (!share->create()) {
        delete share;
        return false;
    }
    qt_gl_set_global_share_context(share);
    return true;
}

}  // namespace
}  // namespace web_view_support_

WebViewSupport::Host WebViewSupport::system() {
    return {.runsAsRoot = [] { return geteuid() == 0; },
            .sandboxSwitchedOff = &WebViewSupport::sandboxSwitchedOffByEnvironment,
            .shareOpenGlContexts = &web_view_support_::shareOpenGlContexts};
}

QString WebViewSupport::blocker(const Host& host) {
    if (host.runsAsRoot() && !host.sandboxSwitchedOff()) {
        return QStringLiteral(
            "Qt WebEngine cannot start as root with its sandbox on; run the app "
            "as your own user");
    }
    if (!host.shareOpenGlContexts()) {
        return QStringLiteral("no OpenGL context can be made for Qt WebEngine to draw with");
    }
    return {};
}

bool WebViewSupport::sandboxSwitchedOffByEnvironment() {
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        return true;
    }
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
        .split(QLatin1Char(' '), Qt::SkipEmptyParts)
        .contains(QStringLiteral("--no-sandbox"));
}

}  // namespace tolvex
