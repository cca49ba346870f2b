#pragma once

#include <functional>

#include <QRect>
#include <QString>
#include <QUrl>

class QWidget;

namespace tolvex {

// What the web-view module offers the app: top-level windows showing web pages, one at a time.
// The module is loaded only when the first window opens (WebViewWindow), because Qt WebEngine
// costs tens of MiB the moment it is loaded. It uses nothing of the app but Qt, so it shares no
// state (the log, the registry) with a second copy of the app's libraries. The app makes Qt's
// global shared OpenGL context before it loads the module (WebViewSupport), as the web engine
// needs it there when it loads.
class WebViewBackend {
public:
    struct Window {
        // The app's window: the web window is its child window, stays above it, and closes
        // when the app closes or hides it.
        QWidget* over = nullptr;
        // Where the web window stands, in screen coordinates: asked when it opens and again
        // whenever the app's window moves or changes its size, so that it keeps covering the
        // same part of it.
        std::function<QRect()> area;
        // Where the web view keeps its cookies and site data.
        QString dataFolder;
        // Removes the data folder before the window's web data opens.
        bool clearData = false;
        // Asked for every address the page is about to load, the first one and the server's
        // redirects included; true refuses the load and closes the window.
        std::function<bool(const QUrl& address)> stopAt;
        // The window's name for assistive technology, which hears it as a dialog, in the app's
        // language.
        QString title;
        // The close control's name for assistive technology, in the app's language.
        QString closeName;
    };

    virtual ~WebViewBackend() = default;

    // Opens a window on `address`, after closing the one before (and letting its data go). The
    // window has a bar of its own with a close control, and Escape closes it too.
    virtual void open(const QUrl& address, Window window) = 0;
    virtual void closeAll() = 0;
    virtual bool isOpen() const = 0;
};

}  // namespace tolvex

// The module's one entry: its backend, made at the first call.
extern "C" tolvex::WebViewBackend* tolvex_web_view_backend();
