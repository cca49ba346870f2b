/*
 * Builds the Linux service set. The updater and the share sheet both hold the one system opener by
 * reference, so it is created first and moved into the set only after both have it; the set then
 * owns it alongside them.
 */
#include "platform/linux_platform_services.h"

#include <QSysInfo>

#include "common/clash_const.h"
#include "platform/linux_device_info.h"
#include "platform/linux_launch_at_login.h"
#include "platform/linux_package_info.h"
#include "platform/linux_system_opener.h"
#include "platform/linux_updater.h"

namespace tolvex {

PlatformServices linuxPlatformServices(const ShareSheetFactory& makeShareSheet) {
    PlatformServices services;
    auto opener = std::make_unique<LinuxSystemOpener>();
    services.updater = std::make_unique<LinuxUpdater>(*opener);
    services.shareSheet = makeShareSheet(*opener);
    services.systemOpener = std::move(opener);
    services.launchAtLogin = std::make_unique<LinuxLaunchAtLogin>();
    // The random identity file sits in the runtime folder; an empty machine id sends
    // LinuxDeviceInfo to that file.
    services.deviceInfo = std::make_unique<LinuxDeviceInfo>(
        QSysInfo::machineUniqueId(),
        ClashCoreConst::appSupportPath() + QStringLiteral("/device_guid"));
    services.packageInfo = std::make_unique<LinuxPackageInfo>();
    return services;
}

}  // namespace tolvex
