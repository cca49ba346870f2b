// Built when the build has Qt WebEngine: the sign-in window is a QWebEngineView.
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "common/app_logger.h"
#include "controller/web_sign_in.h"
#include "ui/web/web_view_window.h"

namespace tolvex {
namespace {

// One profile name for every attempt: the data lives in the folder the request names.
const QString kProfileName = QStringLiteral("TolvexSignIn");

class SignInView : public QWebEngineView {
public:
    explicit SignInView(WebViewWindow::Request request) : _request(std::move(request)) {
        setObjectName(QStringLiteral("webSignInWindow"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QString());
        resize(WebViewWindow::kSize);
    }

    // Logs an address the page is about to load and tells whether it is the redirect, which
    // must not load. The first redirect closes the window and goes to the request's handler.
    bool sees(const QUrl& address) {
        AppLogger::ui(_request.name + QStringLiteral(" webview url: ") + loggableAddress(address),
                      AppLogLevel::debug);
        if (!isSignInRedirect(address, _request.redirect)) {
            return false;
        }
        if (!_redirected) {
            _redirected = true;
            // Not from inside the web engine's own call.
            QTimer::singleShot(
                1, [onRedirect = _request.onRedirect, address] { onRedirect(address); });
            close();
        }
        return true;
    }

private:
    WebViewWindow::Request _request;
    bool _redirected = false;
};

// Sees every address the page is about to load: the first one, links, scripts' navigations and
// (as NavigationTypeRedirect) the server's redirects, in every frame.
class SignInPage : public QWebEnginePage {
public:
    SignInPage(QWebEngineProfile* profile, SignInView* view)
        : QWebEnginePage(profile, view), _view(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        return !(_view && _view->sees(url));
    }

private:
    QPointer<SignInView> _view;
};

struct OpenWindow {
    QPointer<SignInView> view;
    QPointer<QWebEngineProfile> profile;
};

OpenWindow& openWindow() {
    static OpenWindow window;
    return window;
}

}  // namespace

bool WebViewWindow::isAvailable() {
    return true;
}

bool WebViewWindow::open(Request request) {
    closeAll();
    if (request.clearData) {
        QDir(request.dataFolder).removeRecursively();
    }
    auto* profile = new QWebEngineProfile(kProfileName);
    profile->setPersistentStoragePath(request.dataFolder);
    profile->setCachePath(QDir(request.dataFolder).filePath(QStringLiteral("cache")));
    const QUrl address = request.address;
    auto* view = new SignInView(std::move(request));
    view->setPage(new SignInPage(profile, view));
    // The page goes with the view; its profile must outlive it.
    QObject::connect(view, &QObject::destroyed, profile, &QObject::deleteLater);
    openWindow() = {view, profile};
    view->show();
    view->load(address);
    return true;
}

void WebViewWindow::closeAll() {
    OpenWindow& window = openWindow();
    // At once, page before profile, so that the next attempt finds the data folder let go.
    delete window.view.data();
    delete window.profile.data();
    window = {};
}

bool WebViewWindow::isOpen() {
    return !openWindow().view.isNull();
}

}  // namespace tolvex
