#pragma once

#include <optional>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

namespace tolvex {

// Where the running core's controller listens and the secret it wants, read from the one
// configuration the core runs. Nothing is carried over from an earlier configuration: the core
// and the daemon read each configuration alone, and an address kept from before would be one
// that nobody checked, where another program may listen and be sent the secret.
class CoreControllerSettings {
public:
    static constexpr const char* kDefaultAddress = "127.0.0.1:9090";

    // No configuration yet: the core's default address, no secret, no mixed port.
    CoreControllerSettings() = default;

    // Read as the core and the daemon read it. The address is the first of
    // "external-controller", "external_controller", "externalController" that is not null,
    // else "experimental" / "clash_api" / "external_controller"; one that is no text or only
    // blanks is kDefaultAddress. The secret is the first of "secret",
    // "external-controller-secret", "external_controller_secret", "externalControllerSecret"
    // that is not null, else "experimental" / "clash_api" / "secret"; one that is no text is
    // none. The mixed port is "mixed-port" when it is a whole number from 1 to 65535.
    // Throws std::invalid_argument, which fails the connect before anything is sent, for a
    // text that is no JSON object, an address that names no IP address and port the app can
    // ask (a host name, no port, port 0), and a secret that is no printable header value. A
    // secret that is read, the log masks from then on.
    static CoreControllerSettings fromConfig(const QString& config);

    const QString& address() const { return _address; }
    const QString& secret() const { return _secret; }
    // The port the core opens on 127.0.0.1 for the system proxy; none when the configuration
    // names none.
    std::optional<quint16> mixedPort() const { return _mixedPort; }

    // The controller's URL with `path`: "http://" in front of an address without a scheme,
    // and 127.0.0.1 in place of an empty or wildcard host, which the core listens on but
    // which cannot be connected to, and of "localhost", where the core listens on 127.0.0.1.
    QUrl uri(const QString& path) const;
    // "Authorization: Bearer <secret>" when there is a secret; nothing otherwise.
    QMap<QByteArray, QByteArray> headers() const;

private:
    QString _address = QString::fromLatin1(kDefaultAddress);
    QString _secret;
    std::optional<quint16> _mixedPort;
};

}  // namespace tolvex
