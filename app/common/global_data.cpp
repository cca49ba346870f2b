#include "common/global_data.h"

#include <exception>
#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "common/app_logger.h"
#include "common/held_secrets.h"
#include "common/json_reader.h"
#include "common/preferences_store.h"
#include "model/device_fields.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

struct SaveState {
    QPointer<QTimer> pending;
    GlobalData::Clock clock;
};

SaveState& saveState() {
    static SaveState state;
    return state;
}

QDateTime now() {
    const auto& clock = saveState().clock;
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

void persist() {
    if (!PreferencesStore::hasInstance()) {
        return;
    }
    try {
        PreferencesStore::instance().setString(GlobalData::kAppDataKey,
                                               json::compactText(GlobalData::appData().toJson()));
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("saveAppData failed"), QString::fromUtf8(e.what()));
    }
}

// The one debounce timer, made on first use. It belongs to the application object, and the
// application's quit writes what it still holds.
QTimer& debounceTimer() {
    auto& state = saveState();
    if (!state.pending) {
        state.pending = new QTimer(QCoreApplication::instance());
        state.pending->setSingleShot(true);
        state.pending->setTimerType(Qt::PreciseTimer);
        state.pending->setInterval(GlobalData::kSaveDebounce);
        QObject::connect(state.pending, &QTimer::timeout, [] { persist(); });
        if (QCoreApplication::instance() != nullptr) {
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             state.pending, [] { GlobalData::flushPendingSave(); });
        }
    }
    return *state.pending;
}

// A part of a stored state that could not be read is kept aside when it is short enough to be
// something the user made (a setting, a list of websites, the token); a node list that grew
// beyond its bound is the backend's to send again.
constexpr qsizetype kMaxKeptAsidePart = 64 * 1024;

// The parts of a stored state, each read on its own: one that cannot be read loses that part
// alone. Nothing said of them quotes the text, which holds the session token.
void loadByPart(PreferencesStore& store, const QString& text, std::vector<JsonMember> members) {
    Json object = Json::object();
    QStringList lost;
    Json keptAside = Json::object();
    const auto keepAside = [&](const std::string& key, const JsonMember& member) {
        if (member.textLength <= kMaxKeptAsidePart) {
            keptAside[key] = json::toUtf8(text.sliced(member.textStart, member.textLength));
        }
    };
    std::map<std::string, const JsonMember*> readable;
    for (JsonMember& member : members) {
        if (member.value) {
            object[member.key] = std::move(*member.value);
            readable[member.key] = &member;
            continue;
        }
        const std::string key = member.key.empty() ? "what follows" : member.key;
        lost << QStringLiteral("%1 (%2)").arg(json::fromUtf8(key),
                                              QString::fromUtf8(member.error->what()));
        keepAside(key, member);
    }
    std::vector<JsonTypeError> unreadable;
    GlobalData::appData() = AppData::fromJsonByField(object, unreadable);
    for (const JsonTypeError& error : unreadable) {
        lost << QString::fromUtf8(error.what());
        const std::string key = error.path().substr(0, error.path().find_first_of(".["));
        if (const auto part = readable.find(key); part != readable.end()) {
            keepAside(key, *part->second);
        }
    }
    if (lost.isEmpty()) {
        return;
    }
    if (!keptAside.empty()) {
        store.setString(GlobalData::kUnreadableAppDataKey, json::compactText(keptAside));
    }
    AppLogger::error(QStringLiteral("parts of the stored app state could not be read; they start "
                                    "from defaults, the rest is read, and those short enough are "
                                    "kept under \"%1\"")
                         .arg(GlobalData::kUnreadableAppDataKey),
                     lost.join(QStringLiteral("; ")));
}

void load() {
    auto& store = PreferencesStore::instance();
    const auto text = store.getString(GlobalData::kAppDataKey);
    if (!text || text->isEmpty()) {
        return;
    }
    try {
        if (std::optional<std::vector<JsonMember>> members = readJsonMembers(*text)) {
            loadByPart(store, *text, std::move(*members));
        } else if (const Json decoded = readJson(*text); !decoded.is_null()) {
            GlobalData::appData() = AppData::fromJson(decoded);
        }
    } catch (const std::exception& e) {
        // Neither the reader's nor the records' errors quote the text, which holds the session
        // token.
        store.setString(GlobalData::kUnreadableAppDataKey, *text);
        AppLogger::error(QStringLiteral("the stored app state could not be read; it is kept under "
                                        "\"%1\" and the app starts from defaults")
                             .arg(GlobalData::kUnreadableAppDataKey),
                         QString::fromUtf8(e.what()));
        return;
    }
    AppData& data = GlobalData::appData();
    if (data.token) {
        HeldSecrets::remember(HeldSecrets::Kind::sessionToken, *data.token);
    }
    // The descriptor goes out with the first requests, before the lookup and the platform
    // fill it again: what would not be taken from them is not taken from the store either.
    const QStringList dropped = device_fields::dropUnfit(data.userDevice);
    if (!dropped.isEmpty()) {
        AppLogger::warn(QStringLiteral("the stored device descriptor's %1 did not fit a request "
                                       "header (too long, not one line, or not what it names); "
                                       "dropped until it is filled in again")
                            .arg(dropped.join(QStringLiteral(", "))));
    }
}

}  // namespace

AppData& GlobalData::appData() {
    static AppData data;
    return data;
}

EventBus& GlobalData::eventBus() {
    static EventBus bus;
    return bus;
}

QCoro::Task<> GlobalData::init() {
    if (PreferencesStore::hasInstance()) {
        load();
    }
    const QString installDay = resolveInstallDay(appData().installDay, now());
    if (installDay != appData().installDay) {
        appData().installDay = installDay;
        saveAppData({.immediate = true});
    }
    co_return;
}

QString GlobalData::resolveInstallDay(const QString& stored, const QDateTime& now) {
    if (!stored.trimmed().isEmpty()) {
        return stored;
    }
    return now.toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
}

void GlobalData::saveAppData(SaveAppDataOptions options) {
    QTimer& timer = debounceTimer();
    timer.stop();
    if (options.immediate) {
        persist();
    } else {
        timer.start();
    }
}

void GlobalData::flushPendingSave() {
    if (!hasPendingSave()) {
        return;
    }
    saveState().pending->stop();
    persist();
    if (PreferencesStore::hasInstance()) {
        PreferencesStore::instance().flush();
    }
}

bool GlobalData::hasPendingSave() {
    const auto& timer = saveState().pending;
    return timer && timer->isActive();
}

void GlobalData::setClockForTesting(Clock clock) {
    saveState().clock = std::move(clock);
}

void GlobalData::resetForTesting() {
    if (saveState().pending) {
        saveState().pending->stop();
    }
    appData() = AppData();
}

}  // namespace tolvex
