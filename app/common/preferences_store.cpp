#include "common/preferences_store.h"

#include <cerrno>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "common/app_logger.h"
#include "common/private_files.h"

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

namespace {

const QString kOrganisation = QStringLiteral("com.tolvex");
const QString kApplication = QStringLiteral("Tolvex");

}  // namespace

// The file holds the session token. Qt writes it by name (a new file renamed over the old one,
// which keeps the old one's mode, and goes to the target of a link), so before Qt reads or
// writes it the store makes sure that the name leads to a file of the owner's alone: created
// 0600, brought to 0600, and a link followed only where it is the user's own all the way (a
// synced settings folder); one that is not is refused, and nothing is written through it.
struct QSettingsPreferencesStore::Impl {
    QString path;
    // Whether the file's folder is the app's own (named after it), which is then kept 0700;
    // a shared folder of settings keeps its mode.
    bool ownFolder = false;
    std::unique_ptr<QSettings> settings;
    QStringList repairs;
    bool opened = false;
    // Why the file cannot be used now; empty while it can.
    QString refused;

    void note(const QString& text) {
        if (opened) {
            AppLogger::warn(text);
        } else {
            repairs << text;
        }
    }

    // Whether Qt may read and write the file now.
    bool guardFile() {
        const QString folder = QFileInfo(path).path();
        if (ownFolder || !QFileInfo::exists(folder)) {
            if (const PrivatePath dir = ensurePrivateDir(folder); dir.tightened) {
                note(tightenedNotice(folder));
            }
        }
        const PreparedFile file = preparePrivateFile(path);
        if (!file.path) {
            // In the words problem() has for a file Qt cannot use, unless it is refused.
            const QString why =
                !file.path.refusal.isEmpty()
                    ? QStringLiteral("%1 cannot be used: %2").arg(path, file.path.refusal)
                : file.path.error == ENOENT
                    ? QStringLiteral("%1 cannot be created").arg(path)
                    : QStringLiteral("%1 is not a file this user can read and write").arg(path);
            if (opened && why != refused) {
                AppLogger::warn(why + QStringLiteral("; changes to the preferences are not kept"));
            }
            refused = why;
            return false;
        }
        refused.clear();
        if (file.path.tightened) {
            note(tightenedNotice(file.target));
        }
        return true;
    }
};

QSettingsPreferencesStore::QSettingsPreferencesStore() : _impl(std::make_unique<Impl>()) {
    // Only Qt knows the platform's place; asking it reads nothing that is kept.
    _impl->path =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication)
            .fileName();
    _impl->ownFolder = QFileInfo(_impl->path).dir().dirName() == kOrganisation;
    // A file that cannot be used is not read either: what a link of someone else's leads to
    // is theirs to write.
    if (_impl->guardFile()) {
        _impl->settings = std::make_unique<QSettings>(QSettings::NativeFormat,
                                                      QSettings::UserScope, kOrganisation,
                                                      kApplication);
    }
    _impl->opened = true;
}

QSettingsPreferencesStore::QSettingsPreferencesStore(const QString& filePath)
    : _impl(std::make_unique<Impl>()) {
    _impl->path = filePath;
    if (_impl->guardFile()) {
        _impl->settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    }
    _impl->opened = true;
}

QSettingsPreferencesStore::~QSettingsPreferencesStore() {
    flush();
}

std::optional<QString> QSettingsPreferencesStore::getString(const QString& key) const {
    const QVariant value = _impl->settings ? _impl->settings->value(key) : QVariant();
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<qint64> QSettingsPreferencesStore::getInt(const QString& key) const {
    const QVariant value = _impl->settings ? _impl->settings->value(key) : QVariant();
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!value.isValid() || !ok) {
        return std::nullopt;
    }
    return number;
}

// Qt writes on a later turn of the loop after a change, or when asked to. A value the file
// already holds is no change: Qt would rewrite the whole file for it and wait on the disk.
void QSettingsPreferencesStore::setString(const QString& key, const QString& value) {
    if (getString(key) == value) {
        return;
    }
    if (_impl->settings && _impl->guardFile()) {
        _impl->settings->setValue(key, value);
    }
}

void QSettingsPreferencesStore::setInt(const QString& key, qint64 value) {
    if (getInt(key) == value) {
        return;
    }
    if (_impl->settings && _impl->guardFile()) {
        _impl->settings->setValue(key, value);
    }
}

void QSettingsPreferencesStore::remove(const QString& key) {
    if (_impl->settings && _impl->guardFile()) {
        _impl->settings->remove(key);
    }
}

void QSettingsPreferencesStore::flush() {
    if (_impl->settings && _impl->guardFile()) {
        _impl->settings->sync();
    }
}

QStringList QSettingsPreferencesStore::repairs() const {
    return _impl->repairs;
}

QString QSettingsPreferencesStore::problem() const {
    if (!_impl->refused.isEmpty() || !_impl->settings) {
        return _impl->refused;
    }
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
