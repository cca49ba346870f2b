/*
 * Validates proxy-port text by parsing its digits and bounding the number.
 */
#include "controller/proxy_port.h"

#include "common/decimal_integer.h"

namespace tolvex {

bool isProxyPortText(const QString& text) {
    const auto port = parseDigits(text);
    return port && *port >= 1 && *port <= 65535;
}

}  // namespace tolvex
