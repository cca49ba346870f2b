/*
 * Finds the helper installer package and opens it through the system opener inside a coroutine.
 * open() uses _opening to block overlapping runs, and the task's continuation clears it.
 * finished() follows only a run that ended without an exception, which includes the toast shown
 * when no package was found.
 */
#include "controller/helper_installer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <qcoro/qcorotask.h>

#include "common/app_logger.h"
#include "common/clash_const.h"
#include "common/error_text.h"
#include "common/navigation_root.h"
#include "common/toast.h"
#include "generated/l10n.h"
#include "platform/platform.h"

namespace tolvex {
namespace {

// True once the opener has ended or the missing package was told; a failure is logged here,
// since nothing awaits the task.
QCoro::Task<bool> openPackage(std::optional<QString> package) {
    try {
        if (package) {
            // An exception from the opener or from the toast ends up in the catch below.
            co_await Platform::systemOpener().openPath(*package);
        } else {
            Toast::show(S::of(NavigationRoot::context()).installerNotFound());
        }
        co_return true;
    } catch (...) {
        AppLogger::error(QStringLiteral("opening the helper installer failed"),
                         errorText(std::current_exception()));
    }
    co_return false;
}

}  // namespace

HelperInstaller::HelperInstaller(QObject* parent) : QObject(parent) {}

QString HelperInstaller::macResourcesPath() {
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    // With links resolved, ".../X.app/Contents/MacOS/app" leads to ".../X.app/Contents/Resources".
    QDir contents = QFileInfo(executable.canonicalFilePath()).dir();
    contents.cdUp();
    return contents.filePath(QStringLiteral("Resources"));
}

std::optional<QString> HelperInstaller::findPackage(const QString& resourcesPath,
                                                    const QString& runtimeDir) {
    // The bundle folder is tried first, and the runtime folder only when the bundle holds no such
    // file; a folder bearing the package's name fails isFile.
    for (const QString& folder : {resourcesPath, runtimeDir}) {
        const QString candidate = QDir(folder).filePath(kPackageName);
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}

void HelperInstaller::open() {
    if (_opening) {
        return;
    }
    _opening = true;
    std::optional<QString> package =
        findPackage(macResourcesPath(), ClashCoreConst::appSupportPath());
    // _opening is cleared whatever the outcome, so a failed open still lets the next tap try
    // again.
    QCoro::connect(openPackage(std::move(package)), this, [this](bool ended) {
        _opening = false;
        if (ended) {
            emit finished();
        }
    });
}

}  // namespace tolvex
