#pragma once

#include <array>

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

class QAction;

namespace tolvex {

// The tray's menu: Show, a separator, Exit. It relabels itself when the language changes.
class TrayMenu : public QMenu {
    Q_OBJECT

public:
    TrayMenu();

    QAction* showAction() const { return _show; }
    QAction* exitAction() const { return _exit; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QAction* _show;
    QAction* _exit;
};

// The app's icon in the system tray. A left click and "Show" ask for the window; "Exit" asks to
// end the app; a right click opens the menu. It decides nothing itself.
class AppTray : public QObject {
    Q_OBJECT

public:
    // The sizes of the icon, in pixels: trays draw it at 16 to 44 points, at one and two pixels
    // a point.
    static constexpr std::array<int, 8> kIconSizes = {16, 22, 24, 32, 44, 48, 64, 88};

    explicit AppTray(QObject* parent = nullptr);
    ~AppTray() override;

    QSystemTrayIcon& icon() { return _icon; }
    TrayMenu& menu() { return _menu; }

    // What a click on the icon does, by its reason.
    void activate(QSystemTrayIcon::ActivationReason reason);

signals:
    void showRequested();
    void exitRequested();

private:
    TrayMenu _menu;
    QSystemTrayIcon _icon;
};

}  // namespace tolvex
