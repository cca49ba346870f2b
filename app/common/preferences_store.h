#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

namespace tolvex {

// The small key-value store behind the app's preferences ("app_data", the last good backend
// endpoint, the usage-report queue). One process-wide instance, set at start-up.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<qint64> getInt(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setInt(const QString& key, qint64 value) = 0;
    virtual void remove(const QString& key) = 0;
    // Writes everything set so far to lasting storage.
    virtual void flush() = 0;

    // The store in use. Reading it before start-up (or a test) has set one is a programming
    // error and throws std::logic_error.
    static PreferencesStore& instance();
    static void setInstance(std::unique_ptr<PreferencesStore> store);
    // Whether a store has been set; steps that may run without one (the app state's load and
    // save) ask first and then do nothing.
    static bool hasInstance();
};

// The product's store: the platform's settings file for this user, kept readable by its owner
// only because it holds the session token. Before the file is read and before each write, a
// file open to others is brought to 0600 (logged), and a link at its place is followed only when
// it is the user's own all the way (preparePrivateFile); a link or a file of anyone else's is
// neither read nor written, and the store says why (problem, and the log for a later one).
class QSettingsPreferencesStore final : public PreferencesStore {
public:
    // The platform's default place for the app's settings.
    QSettingsPreferencesStore();
    // An INI file at `filePath` (tests, and platforms without a native store).
    explicit QSettingsPreferencesStore(const QString& filePath);
    ~QSettingsPreferencesStore() override;

    std::optional<QString> getString(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void setInt(const QString& key, qint64 value) override;
    void remove(const QString& key) override;
    void flush() override;

    // Why the store's file cannot serve: it could not be created, is a link or a file that is
    // not the user's own, is no regular file that can be read and written, or holds no
    // settings Qt can read. Empty when it can serve.
    QString problem() const;

    // The repairs made while opening, before the log could take them; start-up logs them once
    // the log is open. Later repairs go to the log as they are made.
    QStringList repairs() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// Tests' store: a map in memory; flush() counts its calls so tests can see writes.
class InMemoryPreferencesStore final : public PreferencesStore {
public:
    std::optional<QString> getString(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void setInt(const QString& key, qint64 value) override;
    void remove(const QString& key) override;
    void flush() override { ++_flushes; }

    int flushCount() const { return _flushes; }

private:
    std::map<QString, QString> _strings;
    std::map<QString, qint64> _ints;
    int _flushes = 0;
};

}  // namespace tolvex
