/*
 * Checks that linuxPlatformServices fills every service slot, hands its own SystemOpener to the
 * share-sheet factory, and reports the build's version with a digits-only build number. Each test
 * runs with a temporary home used as the runtime folder and resets ClashCoreConst before ending.
 */
#include "platform/linux_platform_services.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include "common/app_version.h"
#include "common/clash_const.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

// Keeps the opener it was built with; share does nothing.
class RecordingShareSheet final : public ShareSheet {
public:
    explicit RecordingShareSheet(SystemOpener& opener) : opener(opener) {}
    void share(const QString&, const QRect&) override {}
    SystemOpener& opener;
};

TEST(LinuxPlatformServicesTest, EveryServiceIsThereAndTheShareSheetRevealsThroughTheOpener) {
    test::TempHome home;
    home.useAsRuntimeDir();
    SystemOpener* sheetOpener = nullptr;
    PlatformServices services = linuxPlatformServices([&](SystemOpener& opener) {
        sheetOpener = &opener;
        return std::make_unique<RecordingShareSheet>(opener);
    });

    EXPECT_TRUE(services.updater && services.launchAtLogin && services.shareSheet &&
                services.deviceInfo && services.packageInfo && services.systemOpener);
    // The factory received the very opener the services expose, not a separate one.
    EXPECT_EQ(sheetOpener, services.systemOpener.get());
    ClashCoreConst::resetForTesting();
}

TEST(LinuxPlatformServicesTest, ThePackageIsTheBuildsAndAgreesWithTheVersionTheBackendSees) {
    test::TempHome home;
    home.useAsRuntimeDir();
    // The factory here returns an empty share sheet, and packageInfo is still built and readable.
    const PackageDetails package = linuxPlatformServices([](SystemOpener&) {
                                       return std::unique_ptr<ShareSheet>();
                                   }).packageInfo->details();

    EXPECT_EQ(package.version, test::runTask(AppVersion::current()));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9]+$")).match(package.buildNumber).hasMatch());
    ClashCoreConst::resetForTesting();
}

}  // namespace
}  // namespace tolvex
