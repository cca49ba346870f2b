#include "channel/core_controller_settings.h"

#include <optional>
#include <stdexcept>

#include "common/app_logger.h"
#include "common/held_secrets.h"
#include "common/json_reader.h"
#include "http/http_headers.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

// The value of the first key that is present and not null.
const Json* firstSet(const Json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (const Json* value = json::field(object, key)) {
            return value;
        }
    }
    return nullptr;
}

// Hosts that name where the core listens rather than one address to connect to. "localhost"
// may resolve to ::1 before 127.0.0.1, where another program could be the one listening.
bool isListenAllOrLocalName(const QString& host) {
    return host.isEmpty() || host == QLatin1String("0.0.0.0") || host == QLatin1String("::") ||
           host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

}  // namespace

void CoreControllerSettings::updateFrom(const QString& config) {
    Json document;
    try {
        document = readJson(config);
    } catch (const JsonReadError& e) {
        AppLogger::coreError(QStringLiteral("Failed to parse controller config, using defaults"),
                             QString::fromUtf8(e.what()));
        return;
    }
    if (!document.is_object()) {
        return;
    }
    const Json* secret =
        firstSet(document, {"secret", "external-controller-secret", "external_controller_secret",
                            "externalControllerSecret"});
    std::optional<QString> secretText;
    if (secret != nullptr && secret->is_string()) {
        secretText = json::textOf(*secret);
        // It goes into the Authorization header of every controller request, where a line
        // break would start header fields of the configuration's choosing.
        if (!isPrintableHeaderValue(*secretText)) {
            throw std::invalid_argument(
                "the core controller's secret in the configuration holds a line break or "
                "another character a header cannot carry; give it printable ASCII only");
        }
    }
    if (const Json* address = firstSet(
            document, {"external-controller", "external_controller", "externalController"});
        address != nullptr && address->is_string()) {
        const QString trimmed = json::textOf(*address).trimmed();
        if (!trimmed.isEmpty()) {
            _address = trimmed;
        }
    }
    if (secretText) {
        HeldSecrets::remember(HeldSecrets::Kind::controllerSecret, *secretText);
        _secret = std::move(*secretText);
    }
    _mixedPort.reset();
    if (const Json* port = json::field(document, "mixed-port");
        port != nullptr && port->is_number()) {
        const double value = port->get<double>();
        if (value >= 1 && value <= 65535 && value == static_cast<double>(static_cast<int>(value))) {
            _mixedPort = static_cast<quint16>(value);
        }
    }
}

QUrl CoreControllerSettings::uri(const QString& path) const {
    QString text = _address;
    if (!text.contains(QLatin1String("://"))) {
        text.prepend(QLatin1String("http://"));
    }
    QUrl url(text);
    if (url.isValid() && isListenAllOrLocalName(url.host())) {
        url.setHost(QStringLiteral("127.0.0.1"));
    }
    url.setPath(path);
    return url;
}

QMap<QByteArray, QByteArray> CoreControllerSettings::headers() const {
    if (_secret.isEmpty()) {
        return {};
    }
    return {{QByteArrayLiteral("Authorization"), "Bearer " + _secret.toUtf8()}};
}

}  // namespace tolvex
