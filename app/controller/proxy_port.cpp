#include "controller/proxy_port.h"

#include <algorithm>

#include "common/decimal_integer.h"

namespace tolvex {

bool isProxyPortText(const QString& text) {
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    if (!digitsOnly) {
        return false;
    }
    const auto port = parseDecimalInteger(text);
    return port && *port >= 1 && *port <= 65535;
}

}  // namespace tolvex
