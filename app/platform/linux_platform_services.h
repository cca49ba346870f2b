#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace tolvex {

// Makes the share sheet, which is a widget and so belongs to the screens' library; it reveals
// files through the opener it is given.
using ShareSheetFactory = std::function<std::unique_ptr<ShareSheet>(SystemOpener& opener)>;

// The stand-ins of this Linux build, for start-up to install with Platform::install. Reads the
// runtime folder (ClashCoreConst::appSupportPath), so it runs after that is fixed.
PlatformServices linuxPlatformServices(const ShareSheetFactory& makeShareSheet);

}  // namespace tolvex
