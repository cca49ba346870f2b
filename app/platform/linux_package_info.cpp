/*
 * Reports the package's name, version and build number from four build-defined macros; the #error
 * stops compilation when any of them is undefined.
 */
#include "platform/linux_package_info.h"

#if !defined(TOLVEX_APP_NAME) || !defined(TOLVEX_PACKAGE_NAME) || !defined(TOLVEX_APP_VERSION) || \
    !defined(TOLVEX_BUILD_NUMBER)
#error "the package's name, version and build number come from the build"
#endif

namespace tolvex {

PackageDetails LinuxPackageInfo::details() const {
    return PackageDetails{
        QString::fromUtf8(TOLVEX_APP_NAME), QString::fromUtf8(TOLVEX_PACKAGE_NAME),
        QString::fromUtf8(TOLVEX_APP_VERSION), QString::fromUtf8(TOLVEX_BUILD_NUMBER)};
}

}  // namespace tolvex
