#pragma once

#include <QString>

#include "platform/platform.h"

namespace tolvex {

// Launch at login as an XDG autostart entry: "<name>.desktop" in the "autostart" folder of the
// user's configuration folder ($XDG_CONFIG_HOME, or ~/.config when that is unset or not an
// absolute path). Enabling writes the entry in one step (a half-written entry is never seen),
// disabling removes it; the entry present means enabled.
class LinuxLaunchAtLogin final : public LaunchAtLogin {
public:
    // The file name comes from `appName`, reduced to letters, digits, '-' and '_'.
    void setUp(const QString& appName, const QString& appPath) override;
    bool enable() override;
    bool disable() override;
    bool isEnabled() const override;

    // Where the entry goes; empty before setUp() or when the name leaves nothing to name it by.
    QString entryPath() const;

    // The entry's text for the program at `appPath`, quoted and escaped as the desktop-entry
    // specification asks, so that any path runs as the one program it names.
    static QByteArray desktopEntry(const QString& appName, const QString& appPath);

private:
    QString _appName;
    QString _appPath;
};

}  // namespace tolvex
