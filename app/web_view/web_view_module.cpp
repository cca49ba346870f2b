// The web-view module (libtolvex_web_view.so): the sign-in windows as QWebEngineViews.
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "ui/web/web_view_backend.h"

namespace tolvex {
namespace {

// One profile name for every window: its data lives in the folder the window names.
const QString kProfileName = QStringLiteral("TolvexSignIn");

// Sees every address the page is about to load: the first one, links, scripts' navigations and
// (as NavigationTypeRedirect) the server's redirects, in every frame.
class WatchedPage : public QWebEnginePage {
public:
    WatchedPage(QWebEngineProfile* profile, QWebEngineView* view,
                std::function<bool(const QUrl&)> stopAt)
        : QWebEnginePage(profile, view), _view(view), _stopAt(std::move(stopAt)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (_stopped || !_stopAt(url)) {
            return !_stopped;
        }
        _stopped = true;
        if (_view) {
            _view->close();
        }
        return false;
    }

private:
    QPointer<QWebEngineView> _view;
    std::function<bool(const QUrl&)> _stopAt;
    bool _stopped = false;
};

class EngineBackend final : public WebViewBackend {
public:
    EngineBackend() {
        // A window still open when the app ends goes before the web engine does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { closeAll(); });
    }

    void open(const QUrl& address, Window window) override {
        closeAll();
        if (window.clearData) {
            QDir(window.dataFolder).removeRecursively();
        }
        auto* profile = new QWebEngineProfile(kProfileName);
        profile->setPersistentStoragePath(window.dataFolder);
        profile->setCachePath(QDir(window.dataFolder).filePath(QStringLiteral("cache")));
        auto* view = new QWebEngineView;
        view->setObjectName(QStringLiteral("webSignInWindow"));
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowTitle(QString());
        view->resize(window.size);
        view->setPage(new WatchedPage(profile, view, std::move(window.stopAt)));
        // The page goes with the view; its profile must outlive it.
        QObject::connect(view, &QObject::destroyed, profile, &QObject::deleteLater);
        _view = view;
        _profile = profile;
        view->show();
        view->load(address);
    }

    void closeAll() override {
        // At once, page before profile, so that the next window finds the data folder let go.
        delete _view.data();
        delete _profile.data();
    }

    bool isOpen() const override { return !_view.isNull(); }

private:
    QPointer<QWebEngineView> _view;
    QPointer<QWebEngineProfile> _profile;
};

}  // namespace
}  // namespace tolvex

extern "C" Q_DECL_EXPORT tolvex::WebViewBackend* tolvex_web_view_backend() {
    static tolvex::EngineBackend backend;
    return &backend;
}
