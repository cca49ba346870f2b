#pragma once

#include <functional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/json.h"

namespace tolvex {

// The app's version text, as the backend sees it: the build's project version, trimmed, or
// "0.0.0" when that is empty or cannot be read. Read once, then the same for the process.
class AppVersion {
public:
    // Yields the package's version text, or throws when it cannot be read.
    using Reader = std::function<QString()>;

    AppVersion() = delete;

    // Never fails.
    static QCoro::Task<QString> current();

    // Test seams: where the version comes from, and forgetting the one already read.
    static void setReaderForTesting(Reader reader);
    static void resetForTesting();
};

// A copy of `params` (a JSON object) with "clientVersion" set to `clientVersion`, then
// "configVersion" and "version" set to 5: keys already there keep their place, missing ones
// are appended in that order. The node-configuration request goes out stamped this way.
// Throws std::invalid_argument when `params` is not an object.
Json withConfigVersionParams(const Json& params, const QString& clientVersion);

}  // namespace tolvex
