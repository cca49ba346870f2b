#pragma once

#include <QByteArray>
#include <QString>

#include "platform/platform.h"

namespace tolvex {

// The device details from QSysInfo: the host name, the kernel and CPU architecture as the
// model ("linux-x86_64"; there is no hardware model identifier to read) and the major version
// of the distribution (of the kernel when the distribution has none).
//
// The device's identity: the machine id must not leave the machine as it is, so the identity
// is derived from it with HMAC-SHA-256 under an identifier of this application, shaped as a
// UUID v4; the same machine always yields the same identity, and it tells nothing about the
// machine id. A machine without an id gets a random UUID v4 once, kept in an owner-only file
// and reused.
class LinuxDeviceInfo final : public DeviceInfo {
public:
    // `machineId` is QSysInfo::machineUniqueId() in the product; `idFilePath` is where the
    // random identity is kept (the product's: "device_guid" in the runtime folder).
    LinuxDeviceInfo(QByteArray machineId, QString idFilePath);

    DeviceDetails details() override;

private:
    QString deviceGuid();
    QString storedOrNewGuid() const;

    QByteArray _machineId;
    QString _idFilePath;
    // Worked out once, so a failed write still gives one identity for the whole run.
    QString _guid;
};

}  // namespace tolvex
