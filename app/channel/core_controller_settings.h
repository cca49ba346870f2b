#pragma once

#include <optional>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

namespace tolvex {

// Where the running core's controller listens and the secret it wants. Each configuration
// that names an address or a secret replaces that value; one that names neither keeps what
// the previous configuration gave.
class CoreControllerSettings {
public:
    static constexpr const char* kDefaultAddress = "127.0.0.1:9090";

    const QString& address() const { return _address; }
    const QString& secret() const { return _secret; }
    // The port the core opens on 127.0.0.1 for the system proxy ("mixed-port", a whole number
    // from 1 to 65535); none when the latest configuration names none. Unlike the controller's
    // values, it is never carried over from an earlier configuration.
    std::optional<quint16> mixedPort() const { return _mixedPort; }

    // Reads "external-controller" (or its two other spellings), "secret" (or its three other
    // spellings) and "mixed-port" from a configuration text. A text that is not JSON changes nothing and
    // is logged. A secret that is no printable header value changes nothing and throws
    // std::invalid_argument, which fails the connect; one that is, the log masks from then on.
    void updateFrom(const QString& config);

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
