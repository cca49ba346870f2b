#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QLocale>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include "controller/user_controller.h"
#include "di/app_exit.h"
#include "di/service_locator.h"

class QWidget;

namespace tolvex {

class AppTray;
class LocalizationScope;
class WindowLayers;
class WindowShell;

// What the root view is built with; the product's when left unset.
struct TolAppSeams {
    ServiceSeams services;
    UserControllerSeams user;
    // Whether the desktop shows tray icons: QSystemTrayIcon::isSystemTrayAvailable when unset.
    std::function<bool()> trayAvailable;
    // The system's preferred locale, for the first-run language: QLocale::system() when unset.
    std::function<QLocale()> systemLocale;
    // How the tray's Exit ends the process (exitApp's default when unset).
    EndProcess endProcess;
    // The free area of the screen the window opens on: that screen's available geometry when
    // unset.
    std::function<QRect()> screenArea;
};

// The root view: the app's one window with its layers, the UiShell on them, the tray and the
// lifecycle log. The window shows a spinner until the engine's services and the three app-wide
// controllers are in the registry, then the main page in the common controller's language
// (on a first run, the system's language). Closing the window only hides it; the tray brings
// it back or ends the app.
class TolApp : public QObject {
    Q_OBJECT

public:
    static constexpr QSize kWindowSize{500, 700};
    static inline const QString kWindowTitle = QStringLiteral("Tolvex");

    explicit TolApp(TolAppSeams seams = {});
    ~TolApp() override;
    TolApp(const TolApp&) = delete;
    TolApp& operator=(const TolApp&) = delete;

    // Starts listening to the app's lifecycle and fills the registry (not awaited): the
    // services, a start-up restore of a system proxy that an earlier run left applied, then the
    // controllers; then the main page shows and the tray is set up.
    void start();

    // Fixes the window at its place on its screen (windowPlace) and titles it "Tolvex"; shows
    // it unless the app state asks to start in the background and a tray can bring it back.
    void setUpWindow();

    // Where the window stands on a screen whose free area is `available`: 500 x 700 where that
    // fits, else as large as fits with the same proportions (the screens scale with the
    // window's width), centred. A scaled screen (1024 pixels high at 1.5 is 682 points) would
    // otherwise cut the window off at its top and bottom.
    static QRect windowPlace(const QRect& available);

    bool ready() const { return _ready; }
    QWidget& window() const { return *_window; }
    WindowLayers& layers() const { return *_layers; }
    // None until the app is ready.
    AppTray* tray() const { return _tray.get(); }
    // How the app ends (exitApp's default when empty).
    const EndProcess& endProcess() const { return _seams.endProcess; }

    // Logs each change of the app's state; coming back to the foreground asks for a refresh of
    // the account (one UserUpdate per return). The first activation is the start, not a return:
    // it is neither logged nor followed by a refresh.
    void applicationStateChanged(Qt::ApplicationState state);

    // The tray's Show (and a left click on its icon): brings the window up, hidden or not.
    void showWindow();
    // The tray's Exit: closes the window and ends the app through exitApp.
    void exit();

signals:
    // The registry stands and the main page is shown.
    void becameReady();

private:
    void becomeReady();
    // The first run stores the system's language and applies it.
    void applyFirstRunLanguage();
    void initSystemTray();
    QWidget* buildSpinnerPage();

    TolAppSeams _seams;
    std::unique_ptr<QWidget> _window;
    LocalizationScope* _scope;
    WindowLayers* _layers;
    std::unique_ptr<WindowShell> _shell;
    std::unique_ptr<AppTray> _tray;
    bool _ready = false;
    std::optional<Qt::ApplicationState> _state;
    bool _activatedBefore = false;
};

}  // namespace tolvex
