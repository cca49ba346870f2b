// The web-view module (libtolvex_web_view.so): the sign-in windows as QWebEngineViews.
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "ui/web/web_view_backend.h"

namespace tolvex {
namespace {

// One profile name for every window: its data lives in the folder the window names.
const QString kProfileName = QStringLiteral("TolvexSignIn");

// The window's own bar: as high as a window's title bar, light, with the close control at its
// trailing end. Where no window manager draws a frame it is the only visible way out.
constexpr int kBarHeight = 40;
constexpr int kCloseSize = 32;
constexpr int kCrossHalf = 6;
const QColor kBarFill(0xF4, 0xF4, 0xF4);
const QColor kBarLine(0xDD, 0xDD, 0xDD);
const QColor kCross(0x33, 0x33, 0x33);
const QColor kCloseHover(0x00, 0x00, 0x00, 0x14);

// Sees every address the page is about to load: the first one, links, scripts' navigations and
// (as NavigationTypeRedirect) the server's redirects, in every frame.
class WatchedPage : public QWebEnginePage {
public:
    WatchedPage(QWebEngineProfile* profile, QWidget* window,
                std::function<bool(const QUrl&)> stopAt)
        : QWebEnginePage(profile, window), _window(window), _stopAt(std::move(stopAt)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (_stopped || !_stopAt(url)) {
            return !_stopped;
        }
        _stopped = true;
        if (_window) {
            _window->close();
        }
        return false;
    }

private:
    QPointer<QWidget> _window;
    std::function<bool(const QUrl&)> _stopAt;
    bool _stopped = false;
};

// A cross on a square that shades under the pointer.
class CloseControl final : public QAbstractButton {
public:
    explicit CloseControl(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("webSignInClose"));
        setFixedSize(kCloseSize, kCloseSize);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // The page keeps the keyboard; Escape is the keyboard's way out.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kCloseHover);
            painter.drawRoundedRect(rect(), 6, 6);
        }
        painter.setPen(QPen(kCross, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre = QRectF(rect()).center();
        painter.drawLine(centre + QPointF(-kCrossHalf, -kCrossHalf),
                         centre + QPointF(kCrossHalf, kCrossHalf));
        painter.drawLine(centre + QPointF(-kCrossHalf, kCrossHalf),
                         centre + QPointF(kCrossHalf, -kCrossHalf));
    }
};

class SignInBar final : public QWidget {
public:
    SignInBar(QWidget* window, const QString& closeName) : QWidget(window) {
        setFixedHeight(kBarHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->addStretch();
        auto* close = new CloseControl(this);
        close->setAccessibleName(closeName);
        connect(close, &QAbstractButton::clicked, window, &QWidget::close);
        row->addWidget(close);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kBarFill);
        painter.fillRect(QRect(0, height() - 1, width(), 1), kBarLine);
    }
};

// A sheet of the app's window, so that it stays above it and never outlives it: its bar with the
// close control on top, the page below. It covers the part of the app's window that `area` names
// and follows it when it moves, and it goes with that window when the app closes or hides it (the
// title bar's close button, the tray's Exit), not when the user minimises it. Escape closes it
// too. The page's context menu (save page, view source) is nothing a sign-in needs.
// A window manager sees a frameless dialog of the app's window at a fixed size: as a plain
// window it got a frame of its own (a second close cross over the bar's) and a Maximise that
// covered the whole screen.
class SignInWindow final : public QWidget {
public:
    SignInWindow(QWidget* over, std::function<QRect()> area, const QString& title,
                 const QString& closeName)
        : QWidget(over, Qt::Sheet | Qt::FramelessWindowHint),
          _area(std::move(area)),
          _view(new QWebEngineView(this)) {
        setObjectName(QStringLiteral("webSignInWindow"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QString());
        setAccessibleName(title);
        if (over != nullptr) {
            setLayoutDirection(over->layoutDirection());
            over->installEventFilter(this);
        }
        _view->setContextMenuPolicy(Qt::NoContextMenu);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new SignInBar(this, closeName));
        column->addWidget(_view, 1);
        cover();
        new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    }

    QWebEngineView* view() const { return _view; }

protected:
    // Qt makes the window again once the page's first frame is in it (it then draws through
    // OpenGL), and the request for the keyboard made at show() goes with the first one: each
    // one made asks again, for where no window manager hands the keyboard out.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WinIdChange && windowHandle() != nullptr && isVisible()) {
            activateWindow();
        }
        return QWidget::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Close:
                close();
                break;
            case QEvent::Hide:
                if (!event->spontaneous()) {
                    close();
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
                cover();
                break;
            default:
                break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void cover() {
        const QRect area = _area();
        setFixedSize(area.size());
        move(area.topLeft());
    }

    std::function<QRect()> _area;
    QWebEngineView* _view;
};

// The sign-in window is a dialog to assistive technology, which is told so when it opens; as a
// plain window it was announced as nothing.
QAccessibleInterface* signInWindowFactory(const QString&, QObject* object) {
    auto* window = dynamic_cast<SignInWindow*>(object);
    return window != nullptr ? new QAccessibleWidget(window, QAccessible::Dialog) : nullptr;
}

class EngineBackend final : public WebViewBackend {
public:
    EngineBackend() {
        QAccessible::installFactory(signInWindowFactory);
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
        auto* shown = new SignInWindow(window.over, std::move(window.area), window.title,
                                       window.closeName);
        shown->view()->setPage(new WatchedPage(profile, shown, std::move(window.stopAt)));
        // The page goes with the window; its profile must outlive it.
        QObject::connect(shown, &QObject::destroyed, profile, &QObject::deleteLater);
        _window = shown;
        _profile = profile;
        shown->show();
        shown->activateWindow();
        shown->view()->setFocus();
        shown->view()->load(address);
    }

    void closeAll() override {
        // At once, page before profile, so that the next window finds the data folder let go.
        delete _window.data();
        delete _profile.data();
    }

    bool isOpen() const override { return !_window.isNull(); }

private:
    QPointer<QWidget> _window;
    QPointer<QWebEngineProfile> _profile;
};

}  // namespace
}  // namespace tolvex

extern "C" Q_DECL_EXPORT tolvex::WebViewBackend* tolvex_web_view_backend() {
    static tolvex::EngineBackend backend;
    return &backend;
}
