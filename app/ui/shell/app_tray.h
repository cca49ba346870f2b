#pragma once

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
    static inline const QString kIcon = QStringLiteral(":/assets/images/app_icon.png");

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
