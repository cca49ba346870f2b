#include "controller/common_controller.h"

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/global_data.h"
#include "controller/node_controller.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "support/backend_paths.h"
#include "support/controllers/controller_test_base.h"
#include "support/qt_printers.h"

namespace tolvex {
namespace {

using namespace test::backend_paths;
using test::runTask;
using test::waitUntil;

// The process's working folder moved into a folder of its own for the life of the object.
class WorkingFolder {
public:
    // `_dir` is constructed before the body runs, so the working folder moves into an existing
    // temporary folder.
    WorkingFolder() : _previous(QDir::currentPath()) { QDir::setCurrent(_dir.path()); }
    ~WorkingFolder() { QDir::setCurrent(_previous); }
    QString hintPath() const { return _dir.filePath(CommonController::kHintFileName); }

private:
    // Declared first, it is destroyed last: the destructor's body has already moved the working
    // folder out before the temporary folder is removed.
    QTemporaryDir _dir;
    QString _previous;
};

class CommonControllerTest : public test::ControllerTestBase {
protected:
    // The registry owns the controller; the reference is only valid while it stays registered.
    CommonController& makeCommon() {
        return *ServiceRegistry::instance().put(std::make_unique<CommonController>());
    }
    // The user and node controllers beside it, signed in with a stored token, their start-up
    // fetches done.
    void putTheOtherControllers() {
        // Answers are scripted before the controllers exist, because each fetches as soon as it is
        // constructed.
        putServices();
        answer(kNodeList, {{"list", Json::array()}});
        answer(kUser, {{"id", 7}, {"role", "guest"}});
        // With a stored token, the user controller fetches the user once at creation; the wait
        // below expects exactly that.
        GlobalData::appData().token = QStringLiteral("stored-token");
        ServiceRegistry& registry = ServiceRegistry::instance();
        registry.put(std::make_unique<UserController>());
        registry.put(std::make_unique<NodeController>());
        // The node list comes twice: at creation and once the public address is known.
        ASSERT_TRUE(waitUntil([this] { return count(kUser) == 1 && count(kNodeList) == 2; }));
    }
    qsizetype count(const char* path) const { return requestsTo(path).size(); }
};

TEST_F(CommonControllerTest, EachPageShowsWithItsSidebarEntryAndStartsItsRefresh) {
    putTheOtherControllers();
    CommonController& common = makeCommon();
    EXPECT_EQ(common.pageIndex(), 0);
    EXPECT_EQ(common.itemIndex(), 0);
    struct Case {
        const char* key;
        int page;
        double sidebar;
        int nodeLists;  // the requests each refresh adds
        int users;
    };
    // Each row gives the page index, sidebar entry and refresh requests for one key. For example,
    // "account" goes to page 2 and sidebar entry 1 and adds one user request; the message count
    // rises with it.
    const Case cases[] = {
        {"setting", 1, 4, 0, 0}, {"account", 2, 1, 0, 1}, {"share", 3, 2, 0, 1},
        {"login", 4, 1, 0, 1},   {"msg", 5, 3, 0, 0},     {"home", 0, 0, 1, 0},
    };
    // The baselines are taken after start-up, so only the requests the page switches add are
    // counted.
    qsizetype nodeLists = count(kNodeList);
    qsizetype users = count(kUser);
    qsizetype messages = count(kMessages);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        int changes = 0;
        // The connection spans just this toPage call, so exactly one `changed` emission per switch
        // is expected.
        const QMetaObject::Connection counting =
            QObject::connect(&common, &CommonController::changed, [&] { ++changes; });
        common.toPage(QString::fromUtf8(c.key));
        QObject::disconnect(counting);
        EXPECT_EQ(common.pageIndex(), c.page);
        EXPECT_EQ(common.itemIndex(), c.sidebar);
        EXPECT_EQ(changes, 1);
        nodeLists += c.nodeLists;
        users += c.users;
        // Each page that refreshes the user also fetches messages, so the users column is reused
        // here.
        messages += c.users;
        ASSERT_TRUE(waitUntil([&] {
            return count(kNodeList) == nodeLists && count(kUser) == users &&
                   count(kMessages) == messages;
        }));
    }
    EXPECT_EQ(CommonController::pageKeys(),
              (std::vector<QString>{QStringLiteral("home"), QStringLiteral("setting"),
                                    QStringLiteral("account"), QStringLiteral("share"),
                                    QStringLiteral("login"), QStringLiteral("msg")}));

    // The last refresh is in; had an earlier page refreshed more, these would be more.
    EXPECT_EQ(count(kNodeList), nodeLists);
    EXPECT_EQ(count(kUser), users);
    // An unknown key has no tab index; after toPage with it the page is 0, which home had already
    // set.
    EXPECT_EQ(common.getTabIndex(QStringLiteral("elsewhere")), std::nullopt);
    common.toPage(QStringLiteral("elsewhere"));
    EXPECT_EQ(common.pageIndex(), 0);
}

// Sidebar entry 1 depends on the fetched role. A guest lands on page 4, while an "email" role
// lands on page 2, and the entry stays 1 either way.
TEST_F(CommonControllerTest, MyAccountLeadsAGuestToSignInAndARegisteredUserToTheAccount) {
    putTheOtherControllers();
    CommonController& common = makeCommon();
    UserController& user = *ServiceRegistry::instance().find<UserController>();
    // The role must have arrived before tapping, since the choice reads it.
    ASSERT_TRUE(waitUntil([&] { return user.userData().role.has_value(); }));

    common.tapSidebarEntry(1);
    EXPECT_EQ(common.pageIndex(), 4);
    EXPECT_EQ(common.itemIndex(), 1);

    UserData registered = user.userData();
    registered.role = QStringLiteral("email");
    user.setUserData(registered);
    common.tapSidebarEntry(1);
    EXPECT_EQ(common.pageIndex(), 2);
    EXPECT_EQ(common.itemIndex(), 1);

    // Pairs of sidebar entry and expected page; entry 5, checked below, also leads to page 1.
    const std::pair<int, int> others[] = {{0, 0}, {2, 3}, {3, 5}, {4, 1}};
    for (const auto& [entry, page] : others) {
        common.tapSidebarEntry(entry);
        EXPECT_EQ(common.pageIndex(), page) << entry;
    }
    common.tapSidebarEntry(5);
    EXPECT_EQ(common.pageIndex(), 1);
}

TEST_F(CommonControllerTest, TheSwitchesGoIntoTheAppStateAndStartUpDrivesTheLoginItem) {
    AppData& data = GlobalData::appData();
    data.autoConnect = true;
    data.background = true;
    CommonController& common = makeCommon();
    EXPECT_TRUE(common.autoConnect());
    EXPECT_TRUE(common.background());
    EXPECT_FALSE(common.startUp());

    common.setAutoConnect(false);
    common.setBackground(false);
    common.setStartUp(true);
    EXPECT_FALSE(data.autoConnect);
    EXPECT_FALSE(data.background);
    EXPECT_TRUE(data.startUp);
    EXPECT_TRUE(_platform.record().loginItemEnabled);
    common.setStartUp(false);
    EXPECT_FALSE(data.startUp);
    EXPECT_FALSE(common.startUp());
    // Each setStartUp call is recorded in order, so both the enable and the disable reached the
    // platform.
    EXPECT_EQ(_platform.record().loginItemChanges, (std::vector<bool>{true, false}));
    // The switches are saved with the debounce.
    EXPECT_TRUE(GlobalData::hasPendingSave());
}

TEST_F(CommonControllerTest, TheLocaleIsStoredAndEveryScreenIsSwitchedToIt) {
    CommonController& common = makeCommon();
    EXPECT_EQ(common.locale(), AppLocale(QStringLiteral("en")));
    EXPECT_TRUE(_shell.appliedLocales.empty());

    // Only the language code "pt" is stored, so the recreated controller below reads back a locale
    // without the region.
    common.setLocale(AppLocale(QStringLiteral("pt"), QStringLiteral("BR")));
    EXPECT_EQ(GlobalData::appData().currentLocale, QStringLiteral("pt"));
    EXPECT_EQ(_shell.appliedLocales,
              std::vector<AppLocale>{AppLocale(QStringLiteral("pt"), QStringLiteral("BR"))});

    // A stored language is applied at creation.
    ServiceRegistry::instance().remove<CommonController>();
    // Creating the controller again applies the stored language, which makes a second applied
    // locale.
    CommonController& again = makeCommon();
    EXPECT_EQ(again.locale(), AppLocale(QStringLiteral("pt")));
    EXPECT_EQ(_shell.appliedLocales.size(), 2u);
}

TEST_F(CommonControllerTest, TheLanguageHintIsAppliedOnceAndThenMarkedUsed) {
    struct Case {
        const char* what;
        std::optional<QByteArray> hint;  // none: no hint file
        const char* locale;
        std::optional<QByteArray> after;
    };
    // Each row gives the hint file's bytes, the expected language and the file afterwards. The
    // file names French before Spanish yet "es" results, so the controller's own list order
    // decides. An applied hint gains "Init=false"; any "false" already in the file leaves it
    // untouched, and so does the stored "de".
    const Case cases[] = {
        {"the first language in list order wins", "lang=French\nlang=Spanish", "es",
         "lang=French\nlang=Spanish\nInit=false\n"},
        {"the last language of the list", "Malaysia", "ms", "Malaysia\nInit=false\n"},
        {"a hint used before is left alone", "Spanish\nInit=false\n", "de",
         "Spanish\nInit=false\n"},
        {"false anywhere counts", "German=false", "de", "German=false"},
        {"no language named still marks it used", "[cfg]\nregion=1", "de",
         "[cfg]\nregion=1\nInit=false\n"},
        {"names are matched as written", "spanish", "de", "spanish\nInit=false\n"},
        {"without a hint file nothing happens", std::nullopt, "de", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case means no hint file is carried over, and the destructor restores
        // the working folder each iteration.
        WorkingFolder folder;
        if (c.hint) {
            QFile file(folder.hintPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.hint);
        }
        // Setting "de" first means an expected "de" shows that the hint changed nothing.
        GlobalData::appData().currentLocale = QStringLiteral("de");
        CommonController common;
        EXPECT_EQ(common.locale().languageCode(), QString::fromUtf8(c.locale));
        EXPECT_EQ(GlobalData::appData().currentLocale, QString::fromUtf8(c.locale));
        if (c.after) {
            EXPECT_EQ(test::readFile(folder.hintPath()), *c.after);
        } else {
            EXPECT_FALSE(QFile::exists(folder.hintPath()));
        }
    }
    // No case, not even the missing file, may log a failed INI read.
    EXPECT_TRUE(logLines(QStringLiteral("INI file failed")).isEmpty());
}

TEST_F(CommonControllerTest, AnUnreadableHintIsLoggedAndLeftAsItWas) {
    WorkingFolder folder;
    // The explicit length 10 keeps the eight characters of "Spanish " and both trailing bytes.
    const QByteArray notText("Spanish \xff\xfe", 10);
    QFile file(folder.hintPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(notText);
    file.close();

    GlobalData::appData().currentLocale = QStringLiteral("de");
    CommonController common;
    EXPECT_EQ(common.locale().languageCode(), QStringLiteral("de"));
    // The unreadable file must not gain the used mark; its bytes stay exactly as written.
    EXPECT_EQ(test::readFile(folder.hintPath()), notText);
    EXPECT_EQ(
        logLines(QStringLiteral("read INI file failed")),
        QStringList{QStringLiteral("ERROR read INI file failed: the file is not UTF-8 text")});
}

TEST_F(CommonControllerTest, WithoutAStoredLanguageNothingIsAppliedUntilInitLocale) {
    WorkingFolder folder;
    QFile file(folder.hintPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Korean");
    file.close();

    // With no stored language, construction applies nothing and leaves the hint file untouched.
    CommonController common;
    EXPECT_TRUE(_shell.appliedLocales.empty());
    EXPECT_EQ(test::readFile(folder.hintPath()), QByteArray("Korean"));

    GlobalData::appData().currentLocale = QStringLiteral("fr");
    common.initLocale();
    // initLocale applies the stored "fr" first and then "ko" from the hint.
    EXPECT_EQ(_shell.appliedLocales, (std::vector<AppLocale>{AppLocale(QStringLiteral("fr")),
                                                             AppLocale(QStringLiteral("ko"))}));
    EXPECT_EQ(common.languageList().size(), 16u);
}

}  // namespace
}  // namespace tolvex
