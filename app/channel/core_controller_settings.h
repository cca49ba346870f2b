#pragma once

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

    // Reads "external-controller" (or its two other spellings) and "secret" (or its three
    // other spellings) from a configuration text. A text that is not JSON changes nothing and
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
};

}  // namespace tolvex
