/*
 * Checks how LinuxDeviceInfo derives the device GUID. With a machine id, the GUID is a stable UUID
 * v4 that hides the id and writes no file. Without one, it is a random UUID v4 stored in an
 * owner-only file at the given path and reused later; an unreadable file is replaced, and an
 * unwritable path keeps the GUID in memory for the run. Each test gets a fresh temporary
 * directory, so the file and its runtime folder start absent.
 */
#include "platform/linux_device_info.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/logged_test.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

// A lower-case version 4 UUID: the version nibble is 4 and the variant nibble is one of 8, 9, a or
// b.
const QRegularExpression kUuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

class LinuxDeviceInfoTest : public test::LoggedTest {
protected:
    // An empty machine id takes the random, file-kept path.
    QString guidWithoutMachineId() const {
        return LinuxDeviceInfo(QByteArray(), _idFile).details().deviceGuid;
    }

    QTemporaryDir _dir;
    // The runtime folder does not exist in a fresh directory, so the first write has to create it.
    QString _idFile = _dir.filePath(QStringLiteral("runtime/device_guid"));
};

TEST_F(LinuxDeviceInfoTest, TheIdentityIsDerivedFromTheMachineIdWithoutShowingIt) {
    const QByteArray machineId = "4f8a2c1e9b7d4e03a5c6b8d9e0f1a2b3";
    const QString guid = LinuxDeviceInfo(machineId, _idFile).details().deviceGuid;

    EXPECT_TRUE(kUuidV4.match(guid).hasMatch()) << guid.toStdString();
    // The first eight characters of the machine id must not appear in the GUID once its dashes are
    // removed.
    EXPECT_FALSE(QString(guid).remove(u'-').contains(QString::fromLatin1(machineId.left(8))));
    EXPECT_EQ(LinuxDeviceInfo(machineId, _idFile).details().deviceGuid, guid);
    // Changing just the first character of the machine id changes the GUID.
    EXPECT_NE(LinuxDeviceInfo("0f8a2c1e9b7d4e03a5c6b8d9e0f1a2b3", _idFile).details().deviceGuid,
              guid);
    EXPECT_FALSE(QFile::exists(_idFile));
}

TEST_F(LinuxDeviceInfoTest, WithoutAMachineIdARandomIdentityIsKeptOwnerOnlyAndReused) {
    const QString guid = guidWithoutMachineId();

    EXPECT_TRUE(kUuidV4.match(guid).hasMatch()) << guid.toStdString();
    EXPECT_EQ(test::readFile(_idFile), guid.toLatin1() + '\n');
    // The file is readable and writable by its owner only; group and others get no permissions.
    EXPECT_EQ(QFile::permissions(_idFile),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(guidWithoutMachineId(), guid);
}

TEST_F(LinuxDeviceInfoTest, AnUnreadableKeptIdentityIsReplaced) {
    ASSERT_EQ(guidWithoutMachineId().size(), 36);
    QFile stored(_idFile);
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stored.write("not a uuid\n");
    stored.close();

    const QString replaced = guidWithoutMachineId();
    EXPECT_TRUE(kUuidV4.match(replaced).hasMatch());
    EXPECT_EQ(test::readFile(_idFile), replaced.toLatin1() + '\n');
    EXPECT_TRUE(logText().contains(u"is unreadable; a new one replaces it"));
}

TEST_F(LinuxDeviceInfoTest, AnIdentityThatCannotBeKeptStaysTheSameForTheRun) {
    // The folder that would hold the file is a file.
    QFile blocker(_dir.filePath(QStringLiteral("runtime")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // One instance returns the same GUID on each call even though nothing could be stored.
    LinuxDeviceInfo device(QByteArray(), _idFile);
    const QString guid = device.details().deviceGuid;
    EXPECT_TRUE(kUuidV4.match(guid).hasMatch());
    EXPECT_EQ(device.details().deviceGuid, guid);
    EXPECT_TRUE(
        logText().contains(QStringLiteral("device identity not kept: cannot write ") + _idFile));
}

TEST_F(LinuxDeviceInfoTest, TheOsVersionIsAMajorNumber) {
    // This reads the real host, so only the forms are checked: a digits-only major version, and a
    // computer name and model that are not empty.
    const DeviceDetails details = LinuxDeviceInfo("id", _idFile).details();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9]+$")).match(details.osMajorVersion).hasMatch())
        << details.osMajorVersion.toStdString();
    EXPECT_FALSE(details.computerName.isEmpty());
    EXPECT_FALSE(details.model.isEmpty());
}

}  // namespace
}  // namespace tolvex
