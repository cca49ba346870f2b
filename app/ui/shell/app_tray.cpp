#include "ui/shell/app_tray.h"

#include <QEvent>

#include "common/navigation_root.h"
#include "generated/l10n.h"

namespace tolvex {
namespace app_tray_ {
namespace {

// The app icon at the sizes trays draw it, each a picture of its own size (rendered from the
// mark while building), which Qt picks from for the size the tray asks.
QIcon trayIcon() {
    QIcon icon;
    for (const int side : AppTray::kIconSizes) {
        icon.addFile(QStringLiteral(":/assets/images/tray/app_icon_%1.png").arg(side),
                     QSize(side, side));
    }
    return icon;
}

}  // namespace
}  // namespace app_tray_

TrayMenu::TrayMenu() : _show(addAction(QString())), _exit(nullptr) {
    setObjectName(QStringLiteral("trayMenu"));
    _show->setObjectName(QStringLiteral("trayShow"));
    addSeparator();
    _exit = addAction(QString());
    _exit->setObjectName(QStringLiteral("trayExit"));
    retranslate();
}

void TrayMenu::retranslate() {
    const S texts = S::of(NavigationRoot::context());
    _show->setText(texts.show());
    _exit->setText(texts.exit());
}

void TrayMenu::changeEvent(QEvent* event) {
    QMenu::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
}

AppTray::AppTray(QObject* parent) : QObject(parent) {
    _icon.setIcon(app_tray_::trayIcon());
    _icon.setToolTip(QStringLiteral("Tolvex"));
    _icon.setContextMenu(&_menu);
    connect(_menu.showAction(), &QAction::triggered, this, &AppTray::showRequested);
    connect(_menu.exitAction(), &QAction::triggered, this, &AppTray::exitRequested);
    connect(&_icon, &QSystemTrayIcon::activated, this, &AppTray::activate);
    _icon.show();
}

AppTray::~AppTray() {
    _icon.hide();
}

void AppTray::activate(QSystemTrayIcon::ActivationReason reason) {
    // The menu opens on its own for a right click (Context).
    if (reason == QSystemTrayIcon::Trigger) {
        emit showRequested();
    }
}

}  // namespace tolvex
