#include "channel/core_controller_settings.h"

#include <initializer_list>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "common/held_secrets.h"
#include "common/json_reader.h"
#include "common/outside_text.h"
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

// The sing-box form's "experimental.clash_api", or nullptr.
const Json* clashApiOf(const Json& document) {
    const Json* experimental = json::field(document, "experimental");
    if (experimental == nullptr || !experimental->is_object()) {
        return nullptr;
    }
    const Json* clashApi = json::field(*experimental, "clash_api");
    return clashApi != nullptr && clashApi->is_object() ? clashApi : nullptr;
}

// Hosts that name where the core listens rather than one address to connect to. "localhost"
// may resolve to ::1 before 127.0.0.1, where another program could be the one listening.
bool isListenAllOrLocalName(const QString& host) {
    return host.isEmpty() || host == QLatin1String("0.0.0.0") || host == QLatin1String("::") ||
           host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

bool isIpAddress(const QString& host) {
    const QByteArray text = host.toLatin1();
    in6_addr parsed{};
    return ::inet_pton(AF_INET, text.constData(), &parsed) == 1 ||
           ::inet_pton(AF_INET6, text.constData(), &parsed) == 1;
}

// The address as given, once it is known to name an IP address (or a host that means the
// loopback) and a port, read as the daemon reads it: any scheme, and a path after the port,
// are passed over. A host name is refused: the daemon refuses it too, and where a name leads
// is nothing the app can check before it sends the secret.
QString checkedAddress(const QString& given) {
    const auto unusable = [&given](const char* why) {
        return std::invalid_argument(
            ("the core controller's address \"" + shortenedOutsideText(given).toStdString() +
             "\" in the configuration " + why + "; give an IP address and port such as " +
             CoreControllerSettings::kDefaultAddress));
    };
    QStringView text = given;
    if (const qsizetype scheme = text.indexOf(QLatin1String("://")); scheme >= 0) {
        text = text.sliced(scheme + 3);
    }
    if (const qsizetype path = text.indexOf(u'/'); path >= 0) {
        text = text.first(path);
    }
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0) {
        throw unusable("names no port");
    }
    const QStringView portText = text.sliced(colon + 1);
    bool digits = !portText.isEmpty() && portText.size() <= 5;
    for (const QChar c : portText) {
        digits = digits && c >= u'0' && c <= u'9';
    }
    const int port = digits ? portText.toInt() : -1;
    if (port < 0 || port > 65535) {
        throw unusable("names no port");
    }
    if (port == 0) {
        // The core would take any port, and the app could not know which one to ask.
        throw unusable("leaves the port to the core");
    }
    QString host = text.first(colon).toString();
    if (host.size() >= 2 && host.front() == u'[' && host.back() == u']') {
        host = host.sliced(1, host.size() - 2);
    }
    if (!isListenAllOrLocalName(host) && !isIpAddress(host)) {
        throw unusable("names a host by name");
    }
    return given;
}

std::optional<quint16> mixedPortOf(const Json& document) {
    const Json* port = json::field(document, "mixed-port");
    if (port == nullptr || !port->is_number()) {
        return std::nullopt;
    }
    const double value = port->get<double>();
    if (value >= 1 && value <= 65535 && value == static_cast<double>(static_cast<int>(value))) {
        return static_cast<quint16>(value);
    }
    return std::nullopt;
}

}  // namespace

CoreControllerSettings CoreControllerSettings::fromConfig(const QString& config) {
    Json document;
    try {
        document = readJson(config);
    } catch (const JsonReadError& e) {
        throw std::invalid_argument(
            std::string("where the core's controller listens cannot be read from the "
                        "configuration: ") +
            e.what());
    }
    if (!document.is_object()) {
        throw std::invalid_argument(
            "where the core's controller listens cannot be read from the configuration: it is "
            "no JSON object");
    }
    const Json* clashApi = clashApiOf(document);
    CoreControllerSettings settings;

    const Json* secret =
        firstSet(document, {"secret", "external-controller-secret", "external_controller_secret",
                            "externalControllerSecret"});
    if (secret == nullptr && clashApi != nullptr) {
        secret = firstSet(*clashApi, {"secret"});
    }
    if (secret != nullptr && secret->is_string()) {
        settings._secret = json::textOf(*secret);
        // It goes into the Authorization header of every controller request, where a line
        // break would start header fields of the configuration's choosing.
        if (!isPrintableHeaderValue(settings._secret)) {
            throw std::invalid_argument(
                "the core controller's secret in the configuration holds a line break or "
                "another character a header cannot carry; give it printable ASCII only");
        }
    }

    const Json* address =
        firstSet(document, {"external-controller", "external_controller", "externalController"});
    if (address == nullptr && clashApi != nullptr) {
        address = firstSet(*clashApi, {"external_controller"});
    }
    if (address != nullptr && address->is_string()) {
        if (const QString given = json::textOf(*address).trimmed(); !given.isEmpty()) {
            settings._address = checkedAddress(given);
        }
    }

    settings._mixedPort = mixedPortOf(document);
    if (!settings._secret.isEmpty()) {
        HeldSecrets::remember(HeldSecrets::Kind::controllerSecret, settings._secret);
    }
    return settings;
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
