#include "services/node_auth_credential.h"

#include <functional>
#include <stdexcept>
#include <string>

#include "common/decimal_integer.h"
#include "common/json_reader.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

// The value under `key`, or under `fallbackKey` when `key` is absent or null.
const Json* valueOf(const Json& object, const char* key, const char* fallbackKey) {
    const Json* value = json::field(object, key);
    return value != nullptr ? value : json::field(object, fallbackKey);
}

// A number cut toward zero, or a text holding a decimal integer; nothing for any other value and
// for a number that does not fit in 64 bits.
std::optional<qint64> integerOf(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return parseDecimalInteger(json::fromUtf8(value->get<std::string>()));
    }
    return json::fittingWholeNumber(*value);
}

// Milliseconds after the epoch; nothing when there is no usable expiry. A number past the
// latest point in time is an error rather than "never expires".
std::optional<qint64> expiryMsOf(const Json* value) {
    const auto ms = integerOf(value);
    const bool hugeNumber = !ms && value != nullptr && value->is_number() &&
                            (value->is_number_unsigned() || value->get<double>() > 0);
    if (hugeNumber || (ms && *ms > NodeAuthCredential::kLatestExpiryMs)) {
        throw std::out_of_range("the node credential's expiry (" + value->dump() +
                                " ms after the epoch) is not a point in time");
    }
    if (!ms || *ms < 1) {
        return std::nullopt;
    }
    return ms;
}

QString textOrEmpty(const Json& object, const char* key) {
    const Json* value = json::field(object, key);
    return value != nullptr && value->is_string() ? json::fromUtf8(value->get<std::string>())
                                                  : QString();
}

using TextMapping = std::function<std::string(const std::string&)>;

// Maps every text value directly under each proxy entry. Nested values (plugin options and the
// like) are never visited, so a placeholder there stays where it is.
QString _rewriteProxyAuthFields(const QString& text, const TextMapping& mapping) {
    Json document;
    try {
        document = readJson(text);
    } catch (const JsonReadError&) {
        return text;
    }
    if (!document.is_object()) {
        return text;
    }
    const auto proxies = document.find("proxies");
    if (proxies == document.end() || !proxies->is_array()) {
        return text;
    }
    bool changed = false;
    for (Json& proxy : *proxies) {
        if (!proxy.is_object()) {
            continue;
        }
        for (auto& [key, value] : proxy.items()) {
            if (!value.is_string()) {
                continue;
            }
            std::string mapped = mapping(value.get_ref<const std::string&>());
            if (mapped != value.get_ref<const std::string&>()) {
                value = std::move(mapped);
                changed = true;
            }
        }
    }
    return changed ? json::compactText(document) : text;
}

}  // namespace

NodeAuthCredential NodeAuthCredential::fromJson(const Json& value) {
    NodeAuthCredential credential;
    if (!value.is_object()) {
        return credential;
    }
    credential.nodeId = integerOf(valueOf(value, "nodeId", "node_id")).value_or(0);
    credential.password = textOrEmpty(value, "password");
    credential.username = textOrEmpty(value, "username");
    if (const auto expiry = expiryMsOf(valueOf(value, "expireTime", "expire_time"))) {
        credential.expiresAt = QDateTime::fromMSecsSinceEpoch(*expiry, Qt::UTC);
    }
    return credential;
}

bool NodeAuthCredential::needsRefresh(const QDateTime& now) const {
    if (!expiresAt) {
        return false;
    }
    const auto margin = std::chrono::duration_cast<std::chrono::milliseconds>(kRefreshMargin);
    return now >= expiresAt->addMSecs(-margin.count());
}

bool configContainsNodeAuthPlaceholder(const QString& text) {
    return text.contains(QLatin1String(kNodeAuthPlaceholder));
}

QString injectNodeAuthToken(const QString& text, const NodeAuthCredential& credential) {
    if (!credential.isValid() || !configContainsNodeAuthPlaceholder(text)) {
        return text;
    }
    const std::string password = json::toUtf8(credential.password);
    return _rewriteProxyAuthFields(text, [&](const std::string& value) {
        return value == kNodeAuthPlaceholder ? password : value;
    });
}

QString redactNodeAuthForDisk(const QString& text, const std::optional<QString>& livePassword) {
    const bool hasLivePassword = livePassword && !livePassword->isEmpty();
    if (!hasLivePassword && !configContainsNodeAuthPlaceholder(text)) {
        return text;
    }
    const std::string password = hasLivePassword ? json::toUtf8(*livePassword) : std::string();
    return _rewriteProxyAuthFields(text, [&](const std::string& value) {
        const bool secret = value == kNodeAuthPlaceholder || (hasLivePassword && value == password);
        return secret ? std::string(kNodeAuthRedacted) : value;
    });
}

}  // namespace tolvex
