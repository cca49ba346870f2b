/*
 * Reads the app's version text once and stamps request parameters with it. current() takes the
 * text from the test reader when one is set, or else from the build's define, and caches it in
 * shared static state. resetForTesting wipes that state, including the reader.
 */
#include "common/app_version.h"

#include <optional>
#include <stdexcept>

#include "model/json_fields.h"

#ifndef TOLVEX_APP_VERSION
#error "TOLVEX_APP_VERSION (the project version) comes from the build"
#endif

namespace tolvex {
namespace {

constexpr int kConfigVersion = 5;

struct VersionState {
    AppVersion::Reader reader;
    std::optional<QString> version;
};

VersionState& state() {
    static VersionState version;
    return version;
}

QString packageVersion() {
    return QString::fromUtf8(TOLVEX_APP_VERSION);
}

}  // namespace

QCoro::Task<QString> AppVersion::current() {
    VersionState& version = state();
    if (!version.version) {
        QString text;
        try {
            // A reader that throws, or yields only blanks, ends up as "0.0.0". That result is
            // cached too, so it is not retried.
            text = (version.reader ? version.reader() : packageVersion()).trimmed();
        } catch (...) {
            text.clear();
        }
        version.version = text.isEmpty() ? QStringLiteral("0.0.0") : text;
    }
    const QString result = *version.version;
    co_return result;
}

void AppVersion::setReaderForTesting(Reader reader) {
    state().reader = std::move(reader);
}

void AppVersion::resetForTesting() {
    state() = VersionState();
}

Json withConfigVersionParams(const Json& params, const QString& clientVersion) {
    if (!params.is_object()) {
        throw std::invalid_argument("withConfigVersionParams takes a JSON object");
    }
    Json stamped = params;
    stamped["clientVersion"] = json::toUtf8(clientVersion);
    // Both keys carry the same number, 5.
    stamped["configVersion"] = kConfigVersion;
    stamped["version"] = kConfigVersion;
    return stamped;
}

}  // namespace tolvex
