/*
 * Fakes the platform services with classes that all record into one Shared object. FakePlatform
 * creates it and hands each fake its own shared pointer, so the object stays valid even if the
 * installed fakes outlive FakePlatform, and a test sets what the fakes report and reads what they
 * were asked through it. Every task finishes without waiting except openPath, which can wait for a
 * set time. The destructor resets the platform, dropping the fakes.
 */
#include "support/controllers/fake_platform.h"

#include <qcoro/qcorotimer.h>

namespace tolvex::test {
namespace {

using SharedPtr = std::shared_ptr<FakePlatform::Shared>;

class FakeUpdater final : public Updater {
public:
    explicit FakeUpdater(SharedPtr shared) : _shared(std::move(shared)) {}
    QCoro::Task<> setFeedUrl(QString feedUrl) override {
        // Only stored; a later call replaces the earlier URL.
        _shared->feedUrl = feedUrl;
        co_return;
    }
    QCoro::Task<> checkForUpdates() override {
        // Counts calls only, so a test can check how many update checks were asked for.
        ++_shared->updateChecks;
        co_return;
    }

private:
    SharedPtr _shared;
};

class FakeLaunchAtLogin final : public LaunchAtLogin {
public:
    explicit FakeLaunchAtLogin(SharedPtr shared) : _shared(std::move(shared)) {}
    void setUp(const QString& appName, const QString& appPath) override {
        _shared->loginItemName = appName;
        _shared->loginItemPath = appPath;
    }
    bool enable() override { return _change(true); }
    bool disable() override { return _change(false); }
    bool isEnabled() const override { return _shared->loginItemEnabled; }

private:
    // Both enable and disable always succeed and log every change, repeats included, so two
    // enables leave true, true in loginItemChanges.
    bool _change(bool enabled) {
        _shared->loginItemEnabled = enabled;
        _shared->loginItemChanges.push_back(enabled);
        return true;
    }
    SharedPtr _shared;
};

class FakeShareSheet final : public ShareSheet {
public:
    explicit FakeShareSheet(SharedPtr shared) : _shared(std::move(shared)) {}
    void share(const QString& filePath, const QRect& anchor) override {
        // Each call appends one path and anchor pair; nothing is shown.
        _shared->shared.emplace_back(filePath, anchor);
    }

private:
    SharedPtr _shared;
};

class FakeDeviceInfo final : public DeviceInfo {
public:
    explicit FakeDeviceInfo(SharedPtr shared) : _shared(std::move(shared)) {}
    // Returns whatever the test has put in device at the time of the call.
    DeviceDetails details() override { return _shared->device; }

private:
    SharedPtr _shared;
};

class FakePackageInfo final : public PackageInfo {
public:
    explicit FakePackageInfo(SharedPtr shared) : _shared(std::move(shared)) {}
    PackageDetails details() const override { return _shared->package; }

private:
    SharedPtr _shared;
};

class FakeSystemOpener final : public SystemOpener {
public:
    explicit FakeSystemOpener(SharedPtr shared) : _shared(std::move(shared)) {}
    void openUrl(const QUrl& url) override { _shared->openedUrls.push_back(url); }
    QCoro::Task<> openPath(QString path) override {
        // The path is recorded when the call starts and openPathsEnded grows only after the wait,
        // so two calls begun with one still waiting show two paths and a count of 1.
        _shared->openedPaths.push_back(path);
        // A zero or negative duration skips the wait and the call ends at once.
        if (_shared->openPathDuration.count() > 0) {
            co_await QCoro::sleepFor(_shared->openPathDuration);  // as long as the test asks
        }
        ++_shared->openPathsEnded;
    }

private:
    SharedPtr _shared;
};

}  // namespace

// The single Shared object is created before any fake, so all six receive the same pointer.
FakePlatform::FakePlatform() : _shared(std::make_shared<Shared>()) {
    PlatformServices services;
    services.updater = std::make_unique<FakeUpdater>(_shared);
    services.launchAtLogin = std::make_unique<FakeLaunchAtLogin>(_shared);
    services.shareSheet = std::make_unique<FakeShareSheet>(_shared);
    services.deviceInfo = std::make_unique<FakeDeviceInfo>(_shared);
    services.packageInfo = std::make_unique<FakePackageInfo>(_shared);
    services.systemOpener = std::make_unique<FakeSystemOpener>(_shared);
    // The fakes move into the platform; from here the test reaches them only through _shared.
    Platform::install(std::move(services));
}

FakePlatform::~FakePlatform() {
    // Resets the platform so that the next test starts without these fakes installed.
    Platform::resetForTesting();
}

}  // namespace tolvex::test
