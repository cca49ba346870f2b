/*
 * Builds the app's file paths from one runtime folder, which is set once per process.
 * setAppSupportPath must run before appSupportPath, logPath, coreLogPath or configPath. Each of
 * those rebuilds its path from the stored folder on every call and throws std::logic_error while
 * the folder is unset.
 */
#include "common/clash_const.h"

#include <optional>
#include <stdexcept>

#include <QCoreApplication>
#include <QFileInfo>
#include <QtGlobal>

namespace tolvex {
namespace {

std::optional<QString>& storedAppSupportPath() {
    static std::optional<QString> path;
    return path;
}

QString joined(const QString& base, const QString& tail) {
    return base + u'/' + tail;
}

}  // namespace

QString ClashCoreConst::runtimeDir() {
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        home = QStringLiteral("/tmp");
    }
    // With HOME set to /Users/a, this yields "/Users/a/Library/Application Support/com.tolvex".
    return joined(home, QStringLiteral("Library/Application Support/com.tolvex"));
}

QString ClashCoreConst::appSupportPath() {
    const auto& path = storedAppSupportPath();
    if (!path) {
        throw std::logic_error("Field 'appSupportPath' has not been initialized.");
    }
    return *path;
}

void ClashCoreConst::setAppSupportPath(const QString& path) {
    auto& stored = storedAppSupportPath();
    if (stored) {
        throw std::logic_error("Field 'appSupportPath' has already been initialized.");
    }
    stored = path;
}

QString ClashCoreConst::logPath() {
    return joined(appSupportPath(), QStringLiteral("log"));
}

QString ClashCoreConst::coreLogPath() {
    return joined(logPath(), QStringLiteral("clash.log"));
}

QString ClashCoreConst::configPath() {
    return joined(appSupportPath(), QStringLiteral("config.json"));
}

QString ClashCoreConst::coreLogPathRelative() {
    return QStringLiteral("log/clash.log");
}

QString ClashCoreConst::name() {
    return QStringLiteral("clash-rs");
}

QString ClashCoreConst::corePath() {
    const QString executable =
        QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return joined(QFileInfo(executable).path(), name());
}

void ClashCoreConst::resetForTesting() {
    storedAppSupportPath().reset();
}

}  // namespace tolvex
