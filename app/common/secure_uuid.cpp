/*
 * Builds a version 4 UUID from sixteen bytes of the system's secure random source.
 */
#include "common/secure_uuid.h"

#include <array>

#include <QByteArray>
#include <QRandomGenerator>
#include <QUuid>

namespace tolvex {

QString secureUuidV4() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    // Keeps the low four bits of byte 6 and sets the high four to 0100, which marks version 4.
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

}  // namespace tolvex
