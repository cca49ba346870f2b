#include "ui/shell/app_tray.h"

#include <QEvent>

#include "common/navigation_root.h"
#include "generated/l10n.h"
#include "ui/widget/scaled_icon.h"

namespace tolvex {
namespace app_tray_ {
namespace {

// The app icon at the sizes trays draw it (16 to 44 points, at one and two pixels a point),
// each made from the 1024-pixel file when the tray first draws it: a QIcon of the file itself
// would keep all of its pixels, 4 MiB, for a picture some dozens of pixels wide.
QIcon trayIcon(const QString& path) {
    QList<QSize> sizes;
    for (const int side : {16, 22, 24, 32, 44, 48, 64, 88}) {
        sizes.append(QSize(side, side));
    }
    return scaledOnRequestIcon(path, sizes);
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
    _icon.setIcon(app_tray_::trayIcon(kIcon));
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
