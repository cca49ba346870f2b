// The web-view module (libtolvex_web_view.so): the sign-in windows as QWebEngineViews.
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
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

// A child window of the app's window, so that it stays above it and never outlives it. It goes
// with that window when the app closes or hides it (the title bar's close button, the tray's
// Exit), not when the user minimises it. Escape closes it too, which without a window manager
// is the only way. The page's context menu (save page, view source) is nothing a sign-in needs.
class SignInView final : public QWebEngineView {
public:
    SignInView(QWidget* over, const QRect& geometry) : QWebEngineView(over) {
        setWindowFlag(Qt::Window);
        setObjectName(QStringLiteral("webSignInWindow"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QString());
        setContextMenuPolicy(Qt::NoContextMenu);
        setGeometry(geometry);
        new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
        if (over != nullptr) {
            over->installEventFilter(this);
        }
    }

protected:
    // Qt makes the window again once the page's first frame is in it (it then draws through
    // OpenGL), and the request for the keyboard made at show() goes with the first one: each
    // one made asks again, for where no window manager hands the keyboard out.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WinIdChange && windowHandle() != nullptr && isVisible()) {
            activateWindow();
        }
        return QWebEngineView::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close ||
            (event->type() == QEvent::Hide && !event->spontaneous())) {
            close();
        }
        return QWebEngineView::eventFilter(watched, event);
    }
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
        auto* view = new SignInView(window.over, window.geometry);
        view->setPage(new WatchedPage(profile, view, std::move(window.stopAt)));
        // The page goes with the view; its profile must outlive it.
        QObject::connect(view, &QObject::destroyed, profile, &QObject::deleteLater);
        _view = view;
        _profile = profile;
        view->show();
        view->activateWindow();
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
