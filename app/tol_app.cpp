#include "tol_app.h"

#include <cmath>
#include <exception>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

#include "bean/user_update.h"
#include "common/app_logger.h"
#include "common/async.h"
#include "common/error_text.h"
#include "common/global_data.h"
#include "controller/common_controller.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "generated/localization_scope.h"
#include "services/system_proxy_service.h"
#include "ui/dialog/premium_dialog.h"
#include "ui/dialog/reward_dialog.h"
#include "ui/nav/root_navigator.h"
#include "ui/nav/window_layers.h"
#include "ui/nav/window_shell.h"
#include "ui/pages/main_page.h"
#include "ui/shell/app_tray.h"
#include "ui/style/colors.h"
#include "ui/widget/spinner.h"

namespace tolvex {
namespace tol_app_ {
namespace {

constexpr int kSpinnerSize = 36;

// The services, the start-up restore of a system proxy that an earlier run left applied, then
// the controllers. False when the controllers could not be made (logged).
QCoro::Task<bool> fillRegistry(ServiceSeams services, UserControllerSeams user) {
    try {
        co_await initServices(std::move(services));
    } catch (...) {
        AppLogger::error(QStringLiteral("initServices failed; bringing up UI anyway"),
                         errorText(std::current_exception()));
    }
    ServiceRegistry& registry = ServiceRegistry::instance();
    // Before the controllers, so that no apply of theirs comes first: the proxy service takes
    // applies and restores in turn.
    if (auto* proxy = registry.find<SystemProxyService>()) {
        startDetached(proxy->restoreLeftoverSystemProxy(),
                      QStringLiteral("restoring the system proxy of an earlier run failed"));
    }
    try {
        putControllers(std::move(user));
    } catch (...) {
        AppLogger::error(QStringLiteral("Unhandled exception: ") +
                         errorText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

// The language code of the system's locale as the app stores it ("in" reads as "id"), English
// when the system names no language.
QString languageCodeOf(const QLocale& locale) {
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) {
        return QStringLiteral("en");
    }
    return QLocale::languageToCode(locale.language());
}

QWidget* buildMainPage() {
    ServiceRegistry& registry = ServiceRegistry::instance();
    return new MainPage(registry.require<UserController>(), registry.require<CommonController>());
}

}  // namespace
}  // namespace tol_app_

TolApp::TolApp(TolAppSeams seams)
    : _seams(std::move(seams)),
      _window(std::make_unique<QWidget>()),
      // A child of the window, so that whoever holds the navigation's context finds the window.
      _scope(new LocalizationScope(_window.get())),
      _layers(new WindowLayers(_scope, _window.get())) {
    _window->setObjectName(QStringLiteral("tolvexWindow"));
    // The main page draws its own title bar.
    _window->setWindowFlag(Qt::FramelessWindowHint);
    auto* content = new QVBoxLayout(_window.get());
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(_layers);
    // Until the common controller applies the stored language.
    _scope->setLocale(AppLocale(QStringLiteral("en")));
    _shell = std::make_unique<WindowShell>(*_layers, *_scope);
    _shell->setMainPageFactory(tol_app_::buildMainPage);
    _shell->setPremiumDialogFactory(
        [] { return new PremiumDialog(ServiceRegistry::instance().require<UserController>()); });
    _shell->setRewardDialogFactory([](qint64 freeTimeMs) {
        return new RewardDialog(ServiceRegistry::instance().require<UserController>(), freeTimeMs);
    });
    _layers->navigator().setRoot(buildSpinnerPage());
}

TolApp::~TolApp() = default;

QWidget* TolApp::buildSpinnerPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("startUpSpinner"));
    page->setAutoFillBackground(true);
    auto* centre = new QVBoxLayout(page);
    centre->addWidget(new Spinner(colors::kAccent, tol_app_::kSpinnerSize, page), 0,
                      Qt::AlignCenter);
    return page;
}

void TolApp::start() {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &TolApp::applicationStateChanged);
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [] { AppLogger::ui(QStringLiteral("App lifecycle: detached")); });
    QCoro::connect(tol_app_::fillRegistry(std::move(_seams.services), std::move(_seams.user)), this,
                   [this](bool controllersStand) {
                       if (controllersStand) {
                           becomeReady();
                       }
                   });
}

void TolApp::becomeReady() {
    applyFirstRunLanguage();
    _layers->navigator().setRoot(tol_app_::buildMainPage());
    initSystemTray();
    _ready = true;
    emit becameReady();
}

void TolApp::applyFirstRunLanguage() {
    AppData& data = GlobalData::appData();
    if (!data.currentLocale.isEmpty()) {
        return;
    }
    data.currentLocale =
        tol_app_::languageCodeOf(_seams.systemLocale ? _seams.systemLocale() : QLocale::system());
    GlobalData::saveAppData();
    if (auto* common = ServiceRegistry::instance().find<CommonController>()) {
        common->initLocale();
    }
}

void TolApp::initSystemTray() {
    _tray = std::make_unique<AppTray>();
    connect(_tray.get(), &AppTray::showRequested, this, &TolApp::showWindow);
    connect(_tray.get(), &AppTray::exitRequested, this, &TolApp::exit);
}

QRect TolApp::windowPlace(const QRect& available) {
    QSize size = kWindowSize;
    if (!available.isEmpty() &&
        (size.width() > available.width() || size.height() > available.height())) {
        size.scale(available.size(), Qt::KeepAspectRatio);
    }
    QRect place(QPoint(0, 0), size);
    place.moveCenter(available.center());
    return place;
}

void TolApp::setUpWindow() {
    QRect area;
    if (_seams.screenArea) {
        area = _seams.screenArea();
    } else if (const QScreen* screen = _window->screen()) {
        area = screen->availableGeometry();
        // Qt rounds a scaled screen's points: 1024 pixels at 1.5 are 682.7 points, given as
        // 683, and a window of 683 points would be 1025 pixels high. Only whole pixels count.
        const qreal ratio = screen->devicePixelRatio();
        const auto whole = [ratio](int points) {
            return int(std::floor(std::floor(points * ratio) / ratio));
        };
        area.setSize(QSize(whole(area.width()), whole(area.height())));
    }
    const QRect place = windowPlace(area);
    _window->setMinimumSize(place.size());
    _window->setMaximumSize(place.size());
    _window->resize(place.size());
    if (!area.isEmpty()) {
        _window->move(place.topLeft());
    }
    _window->setWindowTitle(kWindowTitle);
    const bool trayAvailable =
        _seams.trayAvailable ? _seams.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    // Without a tray nothing could bring a hidden window up.
    if (!GlobalData::appData().background || !trayAvailable) {
        _window->show();
    }
}

void TolApp::applicationStateChanged(Qt::ApplicationState state) {
    if (_state == state) {
        return;
    }
    // The app's first activation is its start, whose controllers have just fetched the account
    // and the messages: only a later one is a return to the foreground.
    const bool firstActivation = state == Qt::ApplicationActive && !_activatedBefore;
    _state = state;
    if (firstActivation) {
        _activatedBefore = true;
        return;
    }
    switch (state) {
        case Qt::ApplicationActive:
            AppLogger::ui(QStringLiteral("App lifecycle: resumed (foreground)"));
            GlobalData::eventBus().fire(UserUpdate{});
            break;
        case Qt::ApplicationInactive:
            AppLogger::ui(QStringLiteral("App lifecycle: inactive (may pause)"));
            break;
        case Qt::ApplicationHidden:
            AppLogger::ui(QStringLiteral("App lifecycle: hidden"));
            break;
        case Qt::ApplicationSuspended:
            AppLogger::ui(QStringLiteral("App lifecycle: paused (background)"));
            break;
    }
}

void TolApp::showWindow() {
    _window->showNormal();
    _window->raise();
    _window->activateWindow();
}

void TolApp::exit() {
    _window->close();
    startDetached(exitApp(_seams.endProcess), QStringLiteral("exitApp failed"));
}

}  // namespace tolvex
