/*
 * Tests for the website and rule-set editors that edit the bypass and route lists held in the
 * global app state. initData picks a pair of lists from the "type" argument; addWeb, addRule and
 * remove then edit GlobalData::appData() in place. Each edit publishes one AppUpdate on the event
 * bus, counted by the fixture, and leaves a pending save that reaches the preferences store after
 * a debounce, read back by stored(). The fixture's two controllers live through every case of a
 * test, so cases reset the app state or call initData again. The last test feeds the edited lists
 * through ConfigTransformerService and checks both configuration shapes it writes.
 */
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include "bean/app_update.h"
#include "common/global_data.h"
#include "common/json_reader.h"
#include "common/preferences_store.h"
#include "controller/add_rule_controller.h"
#include "controller/add_website_controller.h"
#include "generated/l10n.h"
#include "model/app_data.h"
#include "services/config_transformer_service.h"
#include "support/controllers/controller_test_base.h"
#include "support/qt_printers.h"

namespace tolvex {
namespace {

using test::runTask;
using test::waitUntil;
using Sites = std::vector<QString>;

// The rule set is searched by tag; an unknown tag throws, so a tag missing from the rule set fails
// the test at once instead of adding an empty row.
RuleSetRow ruleNamed(const QString& tag) {
    for (const RuleSetRow& row : ConfigTransformerService::rawRuleSet()) {
        if (row.data.tag == tag) {
            return row;
        }
    }
    throw std::logic_error("no such rule set");
}

class SplitListControllersTest : public test::ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        // The subscription is kept as a member so it lasts as long as the fixture; every AppUpdate
        // adds one to _fired.
        _updates = GlobalData::eventBus().on<AppUpdate>([this](const AppUpdate&) { ++_fired; });
    }

    // The app-update events heard once what was fired has been delivered.
    int firedUpdates() {
        QCoreApplication::processEvents();
        return _fired;
    }

    QString hostNameToast() const { return S::of(&_texts).websiteMustBeAHostName(); }

    // The app state as the preferences hold it.
    static AppData stored() {
        const auto text = PreferencesStore::instance().getString(GlobalData::kAppDataKey);
        // A missing key gives a default AppData, so a state that was never saved reads as empty
        // lists.
        return text ? AppData::fromJson(readJson(*text)) : AppData{};
    }

    AddWebsiteController _websites;
    AddRuleController _rules;
    int _fired = 0;
    EventBus::Subscription _updates;
};

TEST_F(SplitListControllersTest, EachModeBindsItsOwnListsOfTheAppState) {
    struct Case {
        QVariantMap arguments;
        qint64 type;
        // Pointers to members name the list pair each case expects, so a single loop checks every
        // mode.
        Sites AppData::*sites;
        Sites AppData::*rules;
    };
    // Type 1 binds the bypass lists, and both 2 and 7 bind the route lists.
    const Case cases[] = {
        {{{QStringLiteral("type"), 1}}, 1, &AppData::bypassSiteList, &AppData::bypassSubList},
        {{{QStringLiteral("type"), 2}}, 2, &AppData::routeSiteList, &AppData::routeSubList},
        {{{QStringLiteral("type"), 7}}, 7, &AppData::routeSiteList, &AppData::routeSubList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Resetting the app state keeps the previous case's entries out of this case's
        // comparisons.
        GlobalData::appData() = AppData{};
        _websites.initData(c.arguments);
        _rules.initData(c.arguments);
        EXPECT_EQ(_websites.type(), c.type);
        _websites.addWeb(QStringLiteral("example.com"));
        _rules.addRule(ruleNamed(QStringLiteral("netflix")));
        // The controller's list is the app state's own.
        EXPECT_EQ(GlobalData::appData().*c.sites, Sites{QStringLiteral("example.com")});
        EXPECT_EQ(GlobalData::appData().*c.rules, Sites{QStringLiteral("netflix")});
        // Equal addresses show that websites() returns a reference into the app state itself, not
        // a copy.
        EXPECT_EQ(&_websites.websites(), &(GlobalData::appData().*c.sites));
    }
}

TEST_F(SplitListControllersTest, AnEditorOpenedWithoutAWholeNumberTypeEditsNothing) {
    // A missing type, the text "1" and the fraction 1.5 are all rejected: type() then reads 0 and
    // the added site lands in neither list.
    for (const QVariantMap& arguments :
         {QVariantMap{}, QVariantMap{{QStringLiteral("type"), QStringLiteral("1")}},
          QVariantMap{{QStringLiteral("type"), 1.5}}}) {
        _websites.initData(arguments);
        _websites.addWeb(QStringLiteral("example.com"));
        EXPECT_EQ(_websites.type(), 0);
        EXPECT_TRUE(_websites.websites().empty());
    }
    EXPECT_TRUE(GlobalData::appData().bypassSiteList.empty());
    EXPECT_TRUE(GlobalData::appData().routeSiteList.empty());
    // Nothing was edited, so no app-update was published.
    EXPECT_EQ(firedUpdates(), 0);
}

// The refusals speak the interface language.
TEST_F(SplitListControllersTest, AWebsiteIsTrimmedCheckedAsAHostNameAndComparedWithoutCase) {
    struct Case {
        const char* typed;
        Sites before;
        Sites after;
        QString toast;  // none when the entry is added
    };
    // With German set, the empty and duplicate toasts are compared as literal text, while the
    // host-name toast is read from the texts.
    _texts.setLocale(AppLocale(QStringLiteral("de")));
    const QString host = hostNameToast();
    const QString empty = QStringLiteral("Die Webseite darf nicht leer sein.");
    const QString duplicate = QStringLiteral("Der Eintrag ist bereits vorhanden.");
    // The typed text is trimmed, must not be empty, must be a bare host name (no scheme, path,
    // port, separator, whitespace, newline or wildcard), and must not match a stored entry
    // ignoring case and surrounding blanks; "münchen.de" is stored as typed.
    const Case cases[] = {
        {"example.com", {}, {QStringLiteral("example.com")}, {}},
        {"  news.example.org \t", {}, {QStringLiteral("news.example.org")}, {}},
        {"münchen.de", {}, {QStringLiteral("münchen.de")}, {}},
        {"", {}, {}, empty},
        {"   ", {}, {}, empty},
        {"Example.COM",
         {QStringLiteral("example.com")},
         {QStringLiteral("example.com")},
         duplicate},
        // An entry stored earlier with blanks still counts, and stays as it was.
        {"example.com",
         {QStringLiteral(" example.com ")},
         {QStringLiteral(" example.com ")},
         duplicate},
        {"https://example.com", {}, {}, host},
        {"example.com/path", {}, {}, host},
        {"example.com:443", {}, {}, host},
        {"a.com,b.com", {}, {}, host},
        {"a.com b.com", {}, {}, host},
        {"a.com\nDOMAIN-SUFFIX", {}, {}, host},
        {"*.example.com", {}, {}, host},
    };
    // Type 1 binds the bypass list, which each case seeds directly before typing.
    _websites.initData({{QStringLiteral("type"), 1}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        GlobalData::appData().bypassSiteList = c.before;
        _toasts.clear();
        _websites.addWeb(QString::fromUtf8(c.typed));
        EXPECT_EQ(GlobalData::appData().bypassSiteList, c.after);
        // A refused entry shows exactly one toast; an added one shows none.
        EXPECT_EQ(_toasts, c.toast.isEmpty() ? std::vector<QString>{} : std::vector{c.toast});
    }
}

TEST_F(SplitListControllersTest, NewWebsitesGoFirstAndADeleteTakesOutTheOneNamed) {
    _websites.initData({{QStringLiteral("type"), 2}});
    _websites.addWeb(QStringLiteral("first.example"));
    _websites.addWeb(QStringLiteral("second.example"));
    _websites.addWeb(QStringLiteral("third.example"));
    // Each new entry is inserted at the front, so the list reads newest first.
    EXPECT_EQ(_websites.websites(),
              (Sites{QStringLiteral("third.example"), QStringLiteral("second.example"),
                     QStringLiteral("first.example")}));
    _websites.remove(QStringLiteral("second.example"));
    EXPECT_EQ(GlobalData::appData().routeSiteList,
              (Sites{QStringLiteral("third.example"), QStringLiteral("first.example")}));
    // Three adds and one delete each announce once, giving 4 events.
    EXPECT_EQ(firedUpdates(), 4);
}

TEST_F(SplitListControllersTest, TickAndUntickEachAnnounceOnceAndSaveAfterTheDebounce) {
    GlobalData::appData().routeSubList = {QStringLiteral("google")};
    // The immediate save puts "google" into the preferences first, so the stored list before the
    // debounce can be told apart from the edited one.
    GlobalData::saveAppData({.immediate = true});
    _rules.initData({{QStringLiteral("type"), 2}});
    const RuleSetRow youtube = ruleNamed(QStringLiteral("youtube"));

    _rules.addRule(youtube);
    EXPECT_EQ(firedUpdates(), 1);
    EXPECT_EQ(GlobalData::appData().routeSubList,
              (Sites{QStringLiteral("youtube"), QStringLiteral("google")}));
    // Right after the tick the edit is only in memory and a save is pending; once no save is
    // pending, the preferences hold the new list.
    EXPECT_TRUE(GlobalData::hasPendingSave());
    EXPECT_EQ(stored().routeSubList, Sites{QStringLiteral("google")});
    ASSERT_TRUE(waitUntil([] { return !GlobalData::hasPendingSave(); }));
    EXPECT_EQ(stored().routeSubList, (Sites{QStringLiteral("youtube"), QStringLiteral("google")}));

    _rules.remove(youtube);
    EXPECT_EQ(firedUpdates(), 2);
    EXPECT_EQ(GlobalData::appData().routeSubList, Sites{QStringLiteral("google")});
    ASSERT_TRUE(waitUntil([] { return !GlobalData::hasPendingSave(); }));
    EXPECT_EQ(stored().routeSubList, Sites{QStringLiteral("google")});
}

// What the editors store is what the next connection's configuration carries.
TEST_F(SplitListControllersTest, TheNextTransformCarriesTheEditedLists) {
    ConfigTransformerService transformer;
    // runTask completes initSrs before any transform is asked for.
    runTask(transformer.initSrs());
    // Bypass mode 1 matches the editors' type 1, whose lists the transform then emits as direct
    // rules.
    GlobalData::appData().bypasserType = 1;
    _websites.initData({{QStringLiteral("type"), 1}});
    _rules.initData({{QStringLiteral("type"), 1}});
    _websites.addWeb(QStringLiteral("example.com"));
    _rules.addRule(ruleNamed(QStringLiteral("telegramip")));

    // A configuration with a top-level "rules" array gets the site as a DOMAIN line sent DIRECT;
    // the rule set adds no line in this shape.
    const Json clash = readJson(transformer.transformConfig(QStringLiteral(R"({"rules": []})")));
    EXPECT_EQ(clash.at("rules"), Json::array({"DOMAIN,example.com,DIRECT"}));

    // A configuration with "route" and "outbounds" gets a domain rule and a rule_set rule, both to
    // direct, plus the rule set's definition under route.rule_set.
    const Json singBox = readJson(transformer.transformConfig(
        QStringLiteral(R"({"route": {"rules": []}, "outbounds": []})")));
    const Json& route = singBox.at("route");
    EXPECT_EQ(route.at("rules"),
              (Json::array({Json{{"domain", {"example.com"}}, {"outbound", "direct"}},
                            Json{{"rule_set", {"telegramip"}}, {"outbound", "direct"}}})));
    ASSERT_EQ(route.at("rule_set").size(), 1u);
    EXPECT_EQ(route.at("rule_set")[0].at("tag"), "telegramip");
}

}  // namespace
}  // namespace tolvex
