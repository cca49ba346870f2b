/*
 * Checks GlobalData, which loads the app's AppData from the PreferencesStore at init, lets code
 * change it in place, and saves it as one JSON text under kAppDataKey. RecordingStore keeps values
 * in memory, counts writes and flushes, and can be made to fail, while a fixed clock makes the
 * install day predictable. The tests cover first runs and stored state, dropping stored fields
 * that cannot be used, keeping unreadable text aside, debounced and immediate saves, a save
 * pending at quit, a failing store, no store at all, and a round trip through the real settings
 * file.
 */
#include "common/global_data.h"

#include <map>
#include <stdexcept>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/app_logger.h"
#include "common/held_secrets.h"
#include "common/preferences_store.h"
#include "http/reply_bound.h"
#include "model/user_session.h"
#include "model/vpn_node_list.h"
#include "support/logged_test.h"
#include "support/node_list_answer.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

// An in-memory store that counts what is written under each key and can be made to fail.
class RecordingStore final : public PreferencesStore {
public:
    std::optional<QString> getString(const QString& key) const override {
        return _memory.getString(key);
    }
    std::optional<qint64> getInt(const QString& key) const override { return _memory.getInt(key); }
    void setString(const QString& key, const QString& value) override {
        // Only setString can fail and only setString is counted, because the app state is written
        // with setString; setInt and remove skip both.
        if (failWrites) {
            throw std::runtime_error("disk full");
        }
        ++writes[key];
        _memory.setString(key, value);
    }
    void setInt(const QString& key, qint64 value) override { _memory.setInt(key, value); }
    void remove(const QString& key) override { _memory.remove(key); }
    void flush() override { ++flushes; }

    // Number of setString calls per key; the fixture reads only the kAppDataKey entry.
    std::map<QString, int> writes;
    int flushes = 0;
    bool failWrites = false;

private:
    InMemoryPreferencesStore _memory;
};

// Installed as the clock in SetUp, so every new record gets this instant's UTC day as its install
// day.
const QDateTime kNow = QDateTime(QDate(2025, 3, 7), QTime(23, 30), Qt::UTC);

class GlobalDataTest : public test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        // GlobalData keeps its state between tests, so it is reset before it gets a fresh store.
        // _store keeps a raw pointer after ownership passes to PreferencesStore.
        GlobalData::resetForTesting();
        GlobalData::setClockForTesting([] { return kNow; });
        auto store = std::make_unique<RecordingStore>();
        _store = store.get();
        PreferencesStore::setInstance(std::move(store));
    }
    void TearDown() override {
        GlobalData::resetForTesting();
        PreferencesStore::setInstance(nullptr);
        LoggedTest::TearDown();
    }

    // Seeds the stored text and then clears the counts, so writes() counts only what GlobalData
    // itself writes.
    void store(const QString& text) {
        _store->setString(GlobalData::kAppDataKey, text);
        _store->writes.clear();
    }
    QString stored() const {
        return _store->getString(GlobalData::kAppDataKey).value_or(QStringLiteral("<none>"));
    }
    int writes() const {
        const auto it = _store->writes.find(GlobalData::kAppDataKey);
        return it == _store->writes.end() ? 0 : it->second;
    }

    RecordingStore* _store = nullptr;
};

TEST_F(GlobalDataTest, FirstRunStampsTheInstallDayAndSavesAtOnce) {
    // With nothing stored, init makes a new AppData, stamps the clock's day, and saves it at once
    // instead of waiting for the debounce.
    test::runTask(GlobalData::init());
    AppData expected;
    expected.installDay = QStringLiteral("2025-03-07");
    EXPECT_EQ(GlobalData::appData(), expected);
    EXPECT_EQ(writes(), 1);
    EXPECT_FALSE(GlobalData::hasPendingSave());
    EXPECT_TRUE(stored().startsWith(QStringLiteral(R"({"token":"","userData":{"token":null,)")));
    EXPECT_TRUE(stored().endsWith(QStringLiteral(R"("routeAppList":[],"routeSiteList":[],)"
                                                 R"("routeSubList":[]})")));
    EXPECT_TRUE(stored().contains(QStringLiteral(R"("installDay":"2025-03-07")")));
}

TEST_F(GlobalDataTest, StoredStateIsLoadedAndAKnownInstallDayCausesNoSave) {
    store(QStringLiteral(R"({"token":"t","installDay":"2024-01-02","proxyPort":"7890"})"));
    test::runTask(GlobalData::init());
    EXPECT_EQ(GlobalData::appData().token, QStringLiteral("t"));
    EXPECT_EQ(GlobalData::appData().proxyPort, QStringLiteral("7890"));
    EXPECT_EQ(GlobalData::appData().installDay, QStringLiteral("2024-01-02"));
    // The stored install day is kept and nothing else changes, so init writes nothing.
    EXPECT_EQ(writes(), 0);
}

// The descriptor goes out in the device header of the first requests after a start, before
// the platform and the IP lookup fill it again.
TEST_F(GlobalDataTest, StoredDeviceFieldsTheLookupWouldRefuseAreDroppedAndTheRestKept) {
    // Each field is chosen to be kept or dropped. The 64 KiB city, the 129-character isp, the
    // three-letter countryCode and the deviceName containing CR LF are expected to be dropped, and
    // the rest kept.
    Json device = Json{{"uuid", "0b8f-uuid"},
                       {"ipAddress", "203.0.113.7"},
                       {"city", std::string(64 * 1024, 'c')},
                       {"region", "Berlin"},
                       {"isp", std::string(129, 'o')},
                       {"country", "Germany"},
                       {"countryCode", "DEU"},
                       {"deviceName", "Ann's Mac\r\nX-Forged: 1"},
                       {"lat", 52.5},
                       {"lon", 13.4}};
    Json state = Json{{"token", "stored-s3cr3t"}, {"userDevice", device}};
    store(QString::fromStdString(state.dump()));
    test::runTask(GlobalData::init());

    const UserDevice& read = GlobalData::appData().userDevice;
    EXPECT_EQ(read.uuid, QStringLiteral("0b8f-uuid"));
    EXPECT_EQ(read.ipAddress, QStringLiteral("203.0.113.7"));
    EXPECT_EQ(read.region, QStringLiteral("Berlin"));
    EXPECT_EQ(read.country, QStringLiteral("Germany"));
    EXPECT_EQ(read.lat, 52.5);
    for (const auto* dropped : {&read.city, &read.isp, &read.countryCode, &read.deviceName}) {
        EXPECT_EQ(*dropped, std::nullopt);
    }
    EXPECT_EQ(GlobalData::appData().token, QStringLiteral("stored-s3cr3t"));
    // The warning lists the dropped fields in the reader's order, not in the stored order.
    EXPECT_TRUE(logText().contains(
        QStringLiteral("WARN the stored device descriptor's countryCode, isp, city, deviceName "
                       "did not fit a request header")))
        << logText().toStdString();

    // What the store holds of it is one of the secrets the log masks.
    AppLogger::info(QStringLiteral("echo: stored-s3cr3t"));
    EXPECT_TRUE(logText().endsWith(QStringLiteral("INFO echo: ***\n")));
    // HeldSecrets keeps the secrets it has learned across tests, so it is cleared here.
    HeldSecrets::resetForTesting();

    // A latitude of 91 is off the globe, so both coordinates fall back to 0, not just the bad one.
    Json offGlobe = Json{{"userDevice", Json{{"lat", 91.0}, {"lon", 13.4}}}};
    GlobalData::resetForTesting();
    store(QString::fromStdString(offGlobe.dump()));
    test::runTask(GlobalData::init());
    EXPECT_EQ(GlobalData::appData().userDevice.lat, 0.0);
    EXPECT_EQ(GlobalData::appData().userDevice.lon, 0.0);
}

TEST_F(GlobalDataTest, NothingStoredThatCountsLeavesTheNewRecord) {
    // An empty text and JSON null both count as nothing stored. A new record is made, and nothing
    // is kept aside under kUnreadableAppDataKey.
    for (const QString& text : {QString(), QStringLiteral("null")}) {
        SCOPED_TRACE(text.toStdString());
        GlobalData::resetForTesting();
        store(text);
        test::runTask(GlobalData::init());
        EXPECT_EQ(GlobalData::appData().token, QString()) << "a new record's empty token";
        EXPECT_EQ(GlobalData::appData().installDay, QStringLiteral("2025-03-07"));
        EXPECT_FALSE(_store->getString(GlobalData::kUnreadableAppDataKey));
    }
}

TEST(GlobalDataInstallDayTest, KeepsAnyNonBlankDayAndOtherwiseTakesTodayInUtc) {
    // 20:30 in New York is already past midnight in UTC, so this case expects the following
    // calendar day.
    const QDateTime lateEveningInNewYork(QDate(2025, 3, 7), QTime(20, 30),
                                         QTimeZone(QByteArrayLiteral("America/New_York")));
    struct Case {
        QString stored;
        QDateTime now;
        QString expected;
    };
    // A stored value with any non-blank character is kept, even when it is not a date. Only an
    // empty or all-whitespace value takes the clock's UTC date.
    const Case cases[] = {
        {QStringLiteral("2024-01-02"), kNow, QStringLiteral("2024-01-02")},
        {QStringLiteral(" not a date "), kNow, QStringLiteral(" not a date ")},
        {QString(), kNow, QStringLiteral("2025-03-07")},
        {QStringLiteral(" \t "), kNow, QStringLiteral("2025-03-07")},
        {QString(), lateEveningInNewYork, QStringLiteral("2025-03-08")},
        {QString(), QDateTime(QDate(2025, 1, 2), QTime(0, 0), Qt::UTC),
         QStringLiteral("2025-01-02")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(GlobalData::resolveInstallDay(c.stored, c.now), c.expected);
    }
}

// A state that cannot be read must neither stop start-up nor vanish: the user's settings may
// still be recovered from it.
TEST_F(GlobalDataTest, AStateThatIsNoObjectIsKeptAsideLoggedWithoutSecretsAndDefaultsUsed) {
    struct Case {
        QString text;
        QString reason;
    };
    const Case cases[] = {
        {QStringLiteral(R"(["SECRET-3"])"), QStringLiteral("expected an object")},
        {QStringLiteral("SECRET-4"), QStringLiteral("not valid JSON")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        GlobalData::resetForTesting();
        store(c.text);
        test::runTask(GlobalData::init());

        AppData expected;
        expected.installDay = QStringLiteral("2025-03-07");
        EXPECT_EQ(GlobalData::appData(), expected);
        // The unreadable text is kept word for word under its own key, and the main key is
        // overwritten with the defaults.
        EXPECT_EQ(_store->getString(GlobalData::kUnreadableAppDataKey), c.text);
        EXPECT_EQ(stored(), QString::fromStdString(expected.toJson().dump()));

        const QString log = logText();
        EXPECT_TRUE(
            log.contains(QStringLiteral("ERROR the stored app state could not be read; it "
                                        "is kept under \"app_data_unreadable\"")));
        EXPECT_TRUE(log.contains(c.reason)) << log.toStdString();
        // The stored texts carry SECRET markers, so the logged reason must describe the problem
        // without quoting the text.
        EXPECT_FALSE(log.contains(QStringLiteral("SECRET"))) << log.toStdString();
    }
}

// A part of the stored state that cannot be read loses that part alone: the sign-in and the
// settings outlive a node list that grew beyond what the reader takes, a value of the wrong
// type, or a text cut off.
TEST_F(GlobalDataTest, APartThatCannotBeReadLosesThatPartAlone) {
    const QString signedIn =
        QStringLiteral(R"({"token":"SECRET-1","userData":{"email":"ann@example.com","level":2},)"
                       R"("proxyPort":"7890","autoConnect":true,)");
    // More values than one part may hold, in a few megabytes.
    QString padded = QStringLiteral(R"("nodeList":[)");
    // The loop writes kMaxJsonValues plus one objects, one more value than a part may hold.
    for (std::size_t i = 0; i <= kMaxJsonValues; ++i) {
        padded += i == 0 ? QStringLiteral("{}") : QStringLiteral(",{}");
    }
    padded += u']';
    struct Case {
        const char* name;
        QString text;
        QString reason;
        bool keptAside;
    };
    // The reasons differ by case: the oversized list and the cut text report a byte offset within
    // nodeList, while the wrong type names the key it was found at.
    const Case cases[] = {
        {"a node list beyond the bound", signedIn + padded + QStringLiteral(R"(,"startUp":true})"),
         QStringLiteral("nodeList (more JSON than its reader takes at byte "), false},
        {"a value of the wrong type",
         signedIn + QStringLiteral(R"("startUp":7,"nodeList":[{"id":3}]})"),
         QStringLiteral(R"(at "startUp": expected true or false, found a number)"), true},
        {"a text cut off", signedIn + QStringLiteral(R"("startUp":true,"nodeList":[{"id":)"),
         QStringLiteral("nodeList (not valid JSON at byte "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalData::resetForTesting();
        // Cleared for each case, because keptAside is compared with whether this key exists.
        _store->remove(GlobalData::kUnreadableAppDataKey);
        // Records the log length before this case, so only this case's lines are searched.
        const qsizetype mark = logText().size();
        store(c.text);
        test::runTask(GlobalData::init());

        const AppData& data = GlobalData::appData();
        EXPECT_EQ(data.token, QStringLiteral("SECRET-1"));
        EXPECT_EQ(data.userData.email, QStringLiteral("ann@example.com"));
        EXPECT_EQ(data.userData.level, 2);
        EXPECT_EQ(data.proxyPort, QStringLiteral("7890"));
        EXPECT_TRUE(data.autoConnect);
        EXPECT_EQ(data.installDay, QStringLiteral("2025-03-07"));
        const QStringList lines =
            logText().mid(mark).split(u'\n').filter(QStringLiteral("could not be read"));
        // Each load reports its failure on exactly one line.
        ASSERT_EQ(lines.size(), 1) << logText().toStdString();
        EXPECT_TRUE(
            lines[0].contains(QStringLiteral("] ERROR parts of the stored app state could not be read")));
        EXPECT_TRUE(lines[0].contains(c.reason)) << lines[0].toStdString();
        EXPECT_FALSE(logText().contains(QStringLiteral("SECRET"))) << logText().toStdString();
        // What is short enough to be the user's own is kept; the padded list is not.
        EXPECT_EQ(_store->getString(GlobalData::kUnreadableAppDataKey).has_value(), c.keptAside);
    }
    // The next save writes what was read, which reads back whole.
    GlobalData::saveAppData({.immediate = true});
    const AppData saved = GlobalData::appData();
    GlobalData::resetForTesting();
    // mark limits the check to the log written by the reload alone.
    const qsizetype mark = logText().size();
    test::runTask(GlobalData::init());
    EXPECT_EQ(GlobalData::appData(), saved);
    EXPECT_FALSE(logText().mid(mark).contains(QStringLiteral("could not be read")));
}

TEST_F(GlobalDataTest, SavesAreDebouncedIntoOneWriteOfTheLatestState) {
    // Started at the last change, so the elapsed time runs from the final save request to the
    // write.
    QElapsedTimer sinceLastSave;
    for (int i = 1; i <= 10; ++i) {
        GlobalData::appData().proxyPort = QString::number(20000 + i);
        if (i == 10) {
            sinceLastSave.start();
        }
        GlobalData::saveAppData();
        // Events are processed between requests so that each request reaches the debounce timer;
        // even so, nothing has been written yet.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(writes(), 0);
    EXPECT_TRUE(GlobalData::hasPendingSave());

    // Ten requests give one write of the tenth value, no sooner than kSaveDebounce after the last
    // request. The long timeout only allows for a slow machine.
    ASSERT_TRUE(test::waitUntil([&] { return writes() == 1; }, std::chrono::seconds(30)));
    EXPECT_GE(sinceLastSave.elapsed(), GlobalData::kSaveDebounce.count());
    EXPECT_FALSE(GlobalData::hasPendingSave());
    EXPECT_TRUE(stored().contains(QStringLiteral(R"("proxyPort":"20010")")));
}

TEST_F(GlobalDataTest, ImmediateSaveWritesNowAndDropsThePendingOne) {
    GlobalData::saveAppData();
    GlobalData::appData().autoConnect = true;
    // The immediate save writes the latest state, including the change made after the pending
    // request, and cancels that pending save.
    GlobalData::saveAppData({.immediate = true});
    EXPECT_EQ(writes(), 1);
    EXPECT_FALSE(GlobalData::hasPendingSave());
    EXPECT_TRUE(stored().contains(QStringLiteral(R"("autoConnect":true)")));
}

// Whatever the backend's answers may make the app store, it reads back: the most nodes a node
// list takes and the most signed-in devices a list takes, every key of each written.
TEST_F(GlobalDataTest, TheLargestStateTheBackendMayMakeIsStoredAndReadBackWhole) {
    GlobalData::appData().nodeList =
        VpnNodeList::fromJson(Json{{"list", test::nodeListEntries(reply_bounds::kMaxNodes)}})
            .list.value();
    Json sessions = Json::array();
    for (std::size_t i = 0; i < reply_bounds::kList.listEntries; ++i) {
        sessions.push_back(Json{{"device", Json::object()}});
    }
    GlobalData::appData().userSession = UserSession::fromJson(Json{{"list", sessions}});
    GlobalData::saveAppData({.immediate = true});

    GlobalData::resetForTesting();
    test::runTask(GlobalData::init());
    EXPECT_EQ(GlobalData::appData().nodeList.size(), reply_bounds::kMaxNodes);
    EXPECT_EQ(GlobalData::appData().userSession.list.size(), reply_bounds::kList.listEntries);
    // The largest state reads back within the reader's bounds, so nothing is kept aside as
    // unreadable.
    EXPECT_FALSE(_store->getString(GlobalData::kUnreadableAppDataKey).has_value());
}

TEST_F(GlobalDataTest, SavePendingWhenTheAppQuitsIsWrittenBeforeItEnds) {
    GlobalData::appData().background = true;
    GlobalData::saveAppData();
    // quit is queued so that exec starts and then ends. The save still pending at that point is
    // written and flushed once before exec returns.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(_store->flushes, 1);
    EXPECT_TRUE(stored().contains(QStringLiteral(R"("background":true)")));
    EXPECT_FALSE(GlobalData::hasPendingSave());

    GlobalData::flushPendingSave();
    EXPECT_EQ(writes(), 1) << "nothing pending, nothing written";
}

TEST_F(GlobalDataTest, FailedSaveIsLoggedAndTheStateKept) {
    _store->failWrites = true;
    GlobalData::appData().startUp = true;
    // saveAppData logs the store's exception instead of throwing it, and the in-memory state stays
    // as it was.
    EXPECT_NO_THROW(GlobalData::saveAppData({.immediate = true}));
    EXPECT_TRUE(GlobalData::appData().startUp);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("] ERROR saveAppData failed: disk full\n")))
        << log.toStdString();
}

// Without any store instance, init still makes a record with the clock's day, and a save does not
// throw.
TEST(GlobalDataWithoutStoreTest, LoadsNothingAndSavesNothing) {
    GlobalData::setClockForTesting([] { return kNow; });
    EXPECT_NO_THROW(test::runTask(GlobalData::init()));
    EXPECT_EQ(GlobalData::appData().installDay, QStringLiteral("2025-03-07"));
    EXPECT_NO_THROW(GlobalData::saveAppData({.immediate = true}));
}

// The real store, as the product uses it: the stored text must come back exactly.
TEST(GlobalDataSettingsTest, StateRoundTripsThroughTheSettingsFile) {
    test::TempHome home;
    const QString file = home.home() + QStringLiteral("/prefs/settings.ini");
    PreferencesStore::setInstance(std::make_unique<QSettingsPreferencesStore>(file));
    GlobalData::setClockForTesting([] { return kNow; });

    AppData& data = GlobalData::appData();
    // The values test the settings file format: commas, quotes, backslashes, non-ASCII text, an
    // emoji, INI-special characters, a newline, and an id of 2^53 plus one, which a double would
    // round.
    data.token = QStringLiteral(R"(tok,en "quoted" back\slash)");
    data.currentLocale = QStringLiteral("de");
    data.userData.email = QStringLiteral("grüße@例え.jp");
    data.userDevice.deviceName = QStringLiteral("Ann's Mac, 2 \"M2\" \\ 🙂");
    data.bypassSiteList = {QStringLiteral("a.com, b.com"), QStringLiteral("=;#[section]\n")};
    data.readMsgIds = {1, 2, 9007199254740993};
    data.userData.earn = 0.0;
    data.protocol = Json{{"type", 2}, {"title", "TCP"}};
    data.selectNode.protocolType = QStringLiteral("hysteria2");
    const AppData saved = data;
    GlobalData::saveAppData();
    // Writes the debounced save now, then drops the store before the file's mode is checked.
    GlobalData::flushPendingSave();
    PreferencesStore::setInstance(nullptr);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds the session token";

    GlobalData::resetForTesting();
    PreferencesStore::setInstance(std::make_unique<QSettingsPreferencesStore>(file));
    test::runTask(GlobalData::init());
    AppData expected = saved;
    // The saved record had no install day, so loading it stamps the clock's day.
    expected.installDay = QStringLiteral("2025-03-07");
    EXPECT_EQ(GlobalData::appData(), expected);
    PreferencesStore::setInstance(nullptr);
}

}  // namespace
}  // namespace tolvex
