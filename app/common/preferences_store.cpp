#include "common/preferences_store.h"

#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace tolvex {
namespace {

std::unique_ptr<PreferencesStore>& storedInstance() {
    static std::unique_ptr<PreferencesStore> store;
    return store;
}

}  // namespace

PreferencesStore& PreferencesStore::instance() {
    auto& store = storedInstance();
    if (!store) {
        throw std::logic_error("PreferencesStore::instance() read before a store was set");
    }
    return *store;
}

bool PreferencesStore::hasInstance() {
    return storedInstance() != nullptr;
}

void PreferencesStore::setInstance(std::unique_ptr<PreferencesStore> store) {
    storedInstance() = std::move(store);
}

struct QSettingsPreferencesStore::Impl {
    std::unique_ptr<QSettings> settings;

    // Creating the file ourselves, owner-only, before the first write means it is never
    // readable by others, not even for a moment; later writes keep its mode.
    void createPrivateFile() const {
        const QString path = settings->fileName();
        if (QFile::exists(path)) {
            return;
        }
        QDir().mkpath(QFileInfo(path).path());
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

QSettingsPreferencesStore::QSettingsPreferencesStore() : _impl(std::make_unique<Impl>()) {
    _impl->settings =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                    QStringLiteral("com.tolvex"), QStringLiteral("Tolvex"));
    _impl->createPrivateFile();
}

QSettingsPreferencesStore::QSettingsPreferencesStore(const QString& filePath)
    : _impl(std::make_unique<Impl>()) {
    _impl->settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    _impl->createPrivateFile();
}

QSettingsPreferencesStore::~QSettingsPreferencesStore() {
    flush();
}

std::optional<QString> QSettingsPreferencesStore::getString(const QString& key) const {
    const QVariant value = _impl->settings->value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<qint64> QSettingsPreferencesStore::getInt(const QString& key) const {
    const QVariant value = _impl->settings->value(key);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!value.isValid() || !ok) {
        return std::nullopt;
    }
    return number;
}

void QSettingsPreferencesStore::setString(const QString& key, const QString& value) {
    _impl->settings->setValue(key, value);
}

void QSettingsPreferencesStore::setInt(const QString& key, qint64 value) {
    _impl->settings->setValue(key, value);
}

void QSettingsPreferencesStore::remove(const QString& key) {
    _impl->settings->remove(key);
}

void QSettingsPreferencesStore::flush() {
    _impl->settings->sync();
}

QString QSettingsPreferencesStore::problem() const {
    const QString path = _impl->settings->fileName();
    const QFileInfo file(path);
    if (!file.exists()) {
        return QStringLiteral("%1 cannot be created").arg(path);
    }
    if (!file.isFile() || !file.isReadable() || !file.isWritable()) {
        return QStringLiteral("%1 is not a file this user can read and write").arg(path);
    }
    if (_impl->settings->status() != QSettings::NoError) {
        return QStringLiteral("%1 cannot be read as settings").arg(path);
    }
    return {};
}

std::optional<QString> InMemoryPreferencesStore::getString(const QString& key) const {
    const auto it = _strings.find(key);
    return it == _strings.end() ? std::nullopt : std::optional<QString>(it->second);
}

std::optional<qint64> InMemoryPreferencesStore::getInt(const QString& key) const {
    const auto it = _ints.find(key);
    return it == _ints.end() ? std::nullopt : std::optional<qint64>(it->second);
}

void InMemoryPreferencesStore::setString(const QString& key, const QString& value) {
    _ints.erase(key);
    _strings[key] = value;
}

void InMemoryPreferencesStore::setInt(const QString& key, qint64 value) {
    _strings.erase(key);
    _ints[key] = value;
}

void InMemoryPreferencesStore::remove(const QString& key) {
    _strings.erase(key);
    _ints.erase(key);
}

}  // namespace tolvex
