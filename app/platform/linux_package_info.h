#pragma once

#include "platform/platform.h"

namespace tolvex {

// The package's name, version and build number as the build set them: the project's name and
// version, and the CMake cache variable TOLVEX_BUILD_NUMBER.
class LinuxPackageInfo final : public PackageInfo {
public:
    PackageDetails details() const override;
};

}  // namespace tolvex
