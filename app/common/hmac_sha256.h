#pragma once

#include <QByteArray>
#include <QString>

namespace tolvex {

// HMAC with SHA-256 (RFC 2104; a key longer than the 64-byte block is hashed first), as 64
// lower-case hexadecimal digits.
QString hmacSha256Hex(const QByteArray& key, const QByteArray& message);

}  // namespace tolvex
