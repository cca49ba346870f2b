#pragma once

#include <functional>
#include <optional>

#include <QRect>
#include <QString>
#include <QUrl>

#include "ui/web/web_view_support.h"

class QWidget;

namespace tolvex {

// The provider's sign-in page in a top-level web-view window of its own, from the web-view
// module beside the executable (libtolvex_web_view.so). The module, and with it the web engine,
// is loaded when the first window opens: an app that never signs in this way never pays for it.
// A build without Qt WebEngine has no module, and then there are no web views.
//
// Every address the page is about to load, the first one and the server's redirects included,
// is logged at debug level as "<name> webview url: " without its query and fragment, and is
// checked against the redirect address (exactly: scheme, host, port and path). The first that
// is the redirect address is not loaded: the window closes and `onRedirect` gets the address on
// a later turn of the loop. A window the user closes ends without a word.
//
// The window sits over the app's window, on the part that the request names, follows it when
// it moves, and goes with it: when that window is closed or hidden by the app and when the app
// quits. Its own bar has a close control, and Escape closes it too (without a window manager
// no frame offers a way out). It offers no context menu.
//
// One sign-in window at a time: opening one closes the one before, so that its web data is let
// go before the next attempt clears it.
class WebViewWindow {
public:
    struct Request {
        // "google" or "apple", as the log lines name the provider.
        QString name;
        QUrl address;
        QUrl redirect;
        // Where the web view keeps its cookies and site data.
        QString dataFolder;
        // Removes the data folder before the window's web data opens (a signed-out start).
        bool clearData = false;
        std::function<void(const QUrl& redirect)> onRedirect;
        // The app's window, which the sign-in window covers and goes with.
        QWidget* over = nullptr;
        // The part of `over` the window covers, in screen coordinates, asked again whenever
        // `over` moves or changes its size; all of `over` when unset.
        std::function<QRect()> area;
        // The window's name for assistive technology, which hears it as a dialog, in the app's
        // language.
        QString title;
        // The close control's name for assistive technology, in the app's language.
        QString closeName;
    };

    WebViewWindow() = delete;

    // Whether this build has web views: the module is there.
    static bool isAvailable();
    // Opens the window. False, with the reason logged as "web view unavailable: ...", when the
    // module is missing, the web engine cannot run in this process (WebViewSupport) or the
    // module cannot be loaded.
    static bool open(Request request);
    // Closes the open window, if any.
    static void closeAll();
    // Whether a sign-in window is open.
    static bool isOpen();

    // The web view's data folder: a fixed sub-folder of the user's documents folder.
    static QString dataFolder();

    // The module's file; empty goes back to the one beside the executable.
    static void setModuleForTesting(const QString& path);
    // What the web engine's check reads of the process; none goes back to the process itself.
    static void setHostForTesting(std::optional<WebViewSupport::Host> host);
};

}  // namespace tolvex
