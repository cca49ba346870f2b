#pragma once

#include <QString>

namespace tolvex {

// The proxy-port text the settings accept: ASCII digits only (no blank, no sign), naming a port
// from 1 to 65535; leading zeros are fine ("0080"). Port 0 would leave the core without a port
// of its own, a larger number would break its configuration.
bool isProxyPortText(const QString& text);

}  // namespace tolvex
