/*
 * Keeps a run's name in the preferences store from before its start until its core ends.
 */
#include "channel/daemon_run_record.h"

#include "common/preferences_store.h"
#include "common/secure_uuid.h"

namespace tolvex {

QString DaemonRunRecord::begin() {
    const QString run = secureUuidV4();
    // Without a store, the name is still returned but nothing is kept.
    if (PreferencesStore::hasInstance()) {
        PreferencesStore& store = PreferencesStore::instance();
        store.setString(kKey, run);
        store.flush();
    }
    return run;
}

std::optional<QString> DaemonRunRecord::kept() {
    if (!PreferencesStore::hasInstance()) {
        return std::nullopt;
    }
    return PreferencesStore::instance().getString(kKey);
}

void DaemonRunRecord::end(const QString& run) {
    // An empty name, or one that no longer matches the kept run, leaves the record alone. kept()
    // is none without a store, so the store is only used when it exists.
    if (run.isEmpty() || kept() != run) {
        return;
    }
    PreferencesStore& store = PreferencesStore::instance();
    store.remove(kKey);
    store.flush();
}

}  // namespace tolvex
