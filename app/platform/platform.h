#pragma once

#include <memory>

#include <QRect>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace tolvex {

// The macOS services the app relies on, each behind a small interface so that this Linux build
// has a stand-in of its own and tests a fake. `Platform` holds the set in use.

// The platform's application updater: it is handed the update feed's address, then asked to
// check. Downloaded code is never run: the stand-in only leads the user to the release page.
class Updater {
public:
    virtual ~Updater() = default;
    // Completes once the updater holds the address (an address it refuses is logged there).
    virtual QCoro::Task<> setFeedUrl(QString feedUrl) = 0;
    virtual QCoro::Task<> checkForUpdates() = 0;
};

// Launch at login: a per-user login item for this application.
class LaunchAtLogin {
public:
    virtual ~LaunchAtLogin() = default;
    // Names the application to launch: its display name and the program to run.
    virtual void setUp(const QString& appName, const QString& appPath) = 0;
    // False (logged) when the login item could not be written or removed.
    virtual bool enable() = 0;
    virtual bool disable() = 0;
    virtual bool isEnabled() const = 0;
};

// The system share sheet, offered one file, anchored to a rectangle of the window.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual void share(const QString& filePath, const QRect& anchor) = 0;
};

struct DeviceDetails {
    QString computerName;
    // The machine's model identifier.
    QString model;
    // The operating system's major version as decimal text.
    QString osMajorVersion;
    // The device's stable identity.
    QString deviceGuid;
};

class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    virtual DeviceDetails details() = 0;
};

struct PackageDetails {
    QString appName;
    QString packageName;
    QString version;
    // Decimal text; the caller reads it as a number when it is one.
    QString buildNumber;
};

class PackageInfo {
public:
    virtual ~PackageInfo() = default;
    virtual PackageDetails details() const = 0;
};

// Opens addresses in the browser and files with their application.
class SystemOpener {
public:
    virtual ~SystemOpener() = default;
    // Default mode: the browser for web addresses. Whether it opened is not reported.
    virtual void openUrl(const QUrl& url) = 0;
    // Runs the system's opener with the one path and completes when that command has ended.
    virtual QCoro::Task<> openPath(QString path) = 0;
};

struct PlatformServices {
    std::unique_ptr<Updater> updater;
    std::unique_ptr<LaunchAtLogin> launchAtLogin;
    std::unique_ptr<ShareSheet> shareSheet;
    std::unique_ptr<DeviceInfo> deviceInfo;
    std::unique_ptr<PackageInfo> packageInfo;
    std::unique_ptr<SystemOpener> systemOpener;
};

class Platform {
public:
    Platform() = delete;

    // Start-up installs the product's set; tests install fakes. Each getter throws
    // std::logic_error while its service is not installed.
    static void install(PlatformServices services);
    static void resetForTesting();

    static Updater& updater();
    static LaunchAtLogin& launchAtLogin();
    static ShareSheet& shareSheet();
    static DeviceInfo& deviceInfo();
    static PackageInfo& packageInfo();
    static SystemOpener& systemOpener();
};

}  // namespace tolvex
