/*
 * Supplies the Linux device details: host name, kernel plus CPU architecture as the model, the OS
 * major version and a stable device identity. details() asks deviceGuid(), which works the
 * identity out on the first call and caches it in _guid. With a machine id the identity is an
 * HMAC-derived UUID. Without one it is read from the id file, or generated and written there.
 */
#include "platform/linux_device_info.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>
#include <QVersionNumber>

#include "common/app_logger.h"
#include "common/private_files.h"
#include "common/secure_uuid.h"

namespace tolvex {
namespace {

// Names this application when its identity is derived from the machine id; it is no secret
// (the machine id is the key). Changing it changes every installation's identity.
constexpr char kApplicationId[] = "com.tolvex device identity 7c2e91d4";

// QVersionNumber parses the leading numeric parts, so "22.04" gives "22"; text it cannot parse at
// all gives an empty string.
QString majorVersion(const QString& version) {
    const QVersionNumber number = QVersionNumber::fromString(version);
    return number.isNull() ? QString() : QString::number(number.majorVersion());
}

// An empty product version falls back to the kernel's, so a kernel "6.1.0" with no distribution
// version gives "6".
QString osMajorVersion() {
    const QString product = majorVersion(QSysInfo::productVersion());
    return product.isEmpty() ? majorVersion(QSysInfo::kernelVersion()) : product;
}

// The first 16 of the 32 HMAC bytes fill a UUID; the two masks then overwrite the version and
// variant bits so the result parses as a v4 UUID.
QString derivedGuid(const QByteArray& machineId) {
    QByteArray bytes = QMessageAuthenticationCode::hash(QByteArray(kApplicationId), machineId,
                                                        QCryptographicHash::Sha256)
                           .left(16);
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

}  // namespace

LinuxDeviceInfo::LinuxDeviceInfo(QByteArray machineId, QString idFilePath)
    : _machineId(std::move(machineId)), _idFilePath(std::move(idFilePath)) {}

DeviceDetails LinuxDeviceInfo::details() {
    return DeviceDetails{QSysInfo::machineHostName(),
                         QSysInfo::kernelType() + u'-' + QSysInfo::currentCpuArchitecture(),
                         osMajorVersion(), deviceGuid()};
}

QString LinuxDeviceInfo::deviceGuid() {
    // Empty means not yet worked out; both sources return a non-empty UUID, so later calls reuse
    // the first result.
    if (_guid.isEmpty()) {
        _guid = _machineId.isEmpty() ? storedOrNewGuid() : derivedGuid(_machineId);
    }
    return _guid;
}

QString LinuxDeviceInfo::storedOrNewGuid() const {
    QFile stored(_idFilePath);
    if (stored.open(QIODevice::ReadOnly)) {
        // A UUID with braces and hyphens fits well within 64 bytes; trimming drops the newline the
        // writer appends.
        const QUuid uuid(QString::fromLatin1(stored.read(64).trimmed()));
        if (!uuid.isNull()) {
            return uuid.toString(QUuid::WithoutBraces);
        }
        AppLogger::warn(QStringLiteral("device identity in %1 is unreadable; a new one replaces it")
                            .arg(_idFilePath));
    }
    const QString guid = secureUuidV4();
    QSaveFile file(_idFilePath);
    // The checks stop at the first failure, and owner-only permissions are set before the identity
    // is written; the new identity is returned even when it could not be kept.
    if (!ensurePrivateDir(QFileInfo(_idFilePath).path()) || !file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(guid.toLatin1() + '\n') < 0 || !file.commit()) {
        AppLogger::warn(QStringLiteral("device identity not kept: cannot write %1 (%2); the "
                                       "next start will use another one")
                            .arg(_idFilePath, file.errorString()));
    }
    return guid;
}

}  // namespace tolvex
