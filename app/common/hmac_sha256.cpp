/*
 * Computes HMAC-SHA-256 through Qt's message authentication code and turns the 32-byte digest into
 * lower-case hex text.
 */
#include "common/hmac_sha256.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace tolvex {

QString hmacSha256Hex(const QByteArray& key, const QByteArray& message) {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex());
}

}  // namespace tolvex
