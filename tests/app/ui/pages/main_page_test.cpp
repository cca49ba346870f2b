#include "ui/pages/main_page.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "channel/clash_core_status.h"
#include "common/global_data.h"
#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "controller/user_controller.h"
#include "di/service_locator.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "model/message_data.h"
#include "model/user_session.h"
#include "support/controllers/controller_test_base.h"
#include "support/qt_printers.h"
#include "support/ui/accessible_tree.h"
#include "support/ui/route_slide.h"
#include "support/ui/screenshot.h"
#include "support/ui/shown_texts.h"
#include "support/ui/test_nodes.h"
#include "ui/nav/route_stack.h"
#include "ui/pages/tab_navigator.h"
#include "ui/pages/tab_pages.h"
#include "ui/pages/tab_view.h"
#include "ui/widget/check_disc.h"
#include "ui/widgets/setting_item.h"

namespace tolvex {
namespace main_page_test_ {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// The main page in a shown 500 x 700 window over the real controllers, against the stand-in
// backend. Clicks go through the window, as a user's would.
class MainPageTest : public test::ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        // A session from an earlier run: the free-time check asks for a session's reward.
        GlobalData::appData().token = QStringLiteral("stored-token");
        // Its failure is what shows whether the start-up's update check speaks.
        refuse("/v1/app/version", QStringLiteral("update service down"));
        putServices();
        putControllers();
        _window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        _page = new MainPage(user(), common(), _window.get());
        column->addWidget(_page);
        _window->resize(500, 700);
        _window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_window.get()));
    }
    void TearDown() override {
        _window.reset();
        if (auto* nodes = ServiceRegistry::instance().find<NodeController>()) {
            waitUntil([nodes] { return nodes->settled(); });
        }
        ControllerTestBase::TearDown();
    }

    void click(QWidget* widget, QPoint at = {}) {
        const QPoint point = at.isNull() ? widget->rect().center() : at;
        QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(_window.get(), point));
    }
    UserController& user() { return *ServiceRegistry::instance().find<UserController>(); }
    CommonController& common() { return *ServiceRegistry::instance().find<CommonController>(); }
    TabView& view() { return *_page->tabView(); }
    SideBarAnimated& sideBar() { return *_page->sideBar(); }
    QString shownKey() { return view().currentWidget()->property("pageKey").toString(); }

    // A control that Tab must reach: a shown button or list of lines that takes the keyboard's
    // focus. A scrolling area that only holds controls takes none.
    static bool takesTab(const QWidget* widget) {
        const bool control = qobject_cast<const QAbstractButton*>(widget) != nullptr ||
                             qobject_cast<const QAbstractScrollArea*>(widget) != nullptr;
        return control && widget->isVisible() && widget->isEnabled() &&
               (widget->focusPolicy() & Qt::TabFocus) != 0;
    }
    // From the main page round the window once with Tab: every shown control that takes the
    // keyboard's focus (buttons, the buttons of list rows, the lists whose lines are tapped) is
    // reached, each looks different while it has it, and every control it stops at tells
    // assistive technology what it is (expectSpoken).
    void expectTabReachesEveryControlVisibly() {
        _page->setFocus(Qt::OtherFocusReason);
        std::set<QWidget*> reached;
        std::set<QWidget*> stops;
        for (int step = 0; step < 300; ++step) {
            QTest::keyClick(_window->windowHandle(), Qt::Key_Tab);
            QWidget* stop = QApplication::focusWidget();
            stops.insert(stop);
            if (stop != nullptr && takesTab(stop) && !reached.insert(stop).second) {
                break;  // round once
            }
        }
        for (QWidget* stop : stops) {
            expectSpoken(stop);
        }
        expectHeardApart(stops);
        for (QWidget* control : _window->findChildren<QWidget*>()) {
            if (takesTab(control)) {
                EXPECT_EQ(reached.count(control), 1u) << describe(control);
            }
        }
        for (QWidget* control : reached) {
            _reachedNames.insert(control->objectName());
            control->setFocus(Qt::TabFocusReason);
            const QImage focused = control->grab().toImage();
            _page->setFocus(Qt::OtherFocusReason);
            EXPECT_NE(focused, control->grab().toImage()) << describe(control);
        }
    }
    // What a screen reader says of a control: a name in the interface language, the role of
    // its kind and, for a mark, the state it draws; and that its walk through the window's
    // tree meets the control at all.
    void expectSpoken(QWidget* control) {
        if (control == nullptr) {
            return;
        }
        SCOPED_TRACE(describe(control));
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(spoken, nullptr);
        EXPECT_TRUE(test::inAccessibleTree(control));
        const QString name = spoken->text(QAccessible::Name);
        EXPECT_FALSE(name.trimmed().isEmpty());
        EXPECT_FALSE(_untranslated.contains(name)) << "named in English: " << name.toStdString();
        const QAccessible::Role role = roleOfKind(control);
        EXPECT_EQ(spoken->role(), role);
        const auto* button = qobject_cast<QAbstractButton*>(control);
        const QAccessible::State state = spoken->state();
        if (role == QAccessible::CheckBox || role == QAccessible::RadioButton) {
            EXPECT_TRUE(state.checkable);
            EXPECT_EQ(state.checked, drawnAsChecked(button));
        } else if (role == QAccessible::PageTab) {
            EXPECT_EQ(state.selected, button == sideBar().row(int(sideBar().selectedIndex())));
        } else {
            EXPECT_FALSE(state.checkable);
        }
    }
    // No two controls of one walk are heard alike (role, name and description), and each field is
    // named for what it asks, in the interface language: a second "Copy" heard as the first, a
    // field heard by its hint "Please Input", left the listener guessing.
    void expectHeardApart(const std::set<QWidget*>& stops) {
        using Getter = QString (S::*)() const;
        static const std::map<QString, Getter> fieldNames = {
            {QStringLiteral("signEmail"), &S::email},
            {QStringLiteral("signPassword"), &S::enterPassword},
            {QStringLiteral("signConfirm"), &S::confirmPassword},
            {QStringLiteral("forgotEmail"), &S::email},
            {QStringLiteral("forgotCode"), &S::enterVerificationCode},
            {QStringLiteral("forgotNewPassword"), &S::enterPassword},
            {QStringLiteral("newPassword"), &S::newPassword},
            {QStringLiteral("repeatPassword"), &S::confirmPassword},
            {QStringLiteral("shareFriendCode"), &S::yourFriendsInvitationCode},
            {QStringLiteral("proxyPortInput"), &S::proxyPort},
            {QStringLiteral("websiteInput"), &S::enterWebsite},
        };
        const S texts = S::of(&_texts);
        std::map<std::tuple<QAccessible::Role, QString, QString>, QWidget*> heard;
        for (QWidget* stop : stops) {
            if (stop == nullptr || stop == _page) {
                continue;
            }
            QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(stop);
            ASSERT_NE(spoken, nullptr) << describe(stop);
            const QString name = spoken->text(QAccessible::Name);
            const auto [first, alone] = heard.emplace(
                std::tuple(spoken->role(), name, spoken->text(QAccessible::Description)), stop);
            EXPECT_TRUE(alone) << describe(stop) << " is heard as " << describe(first->second)
                               << ": " << name.toStdString();
            if (qobject_cast<QLineEdit*>(stop) != nullptr) {
                const auto asks = fieldNames.find(stop->objectName());
                if (asks == fieldNames.end()) {
                    ADD_FAILURE() << "a field the test does not know: " << describe(stop);
                    continue;
                }
                EXPECT_EQ(name, (texts.*asks->second)()) << describe(stop);
            }
        }
    }
    // The role a screen reader should announce for each kind of control Tab reaches.
    static QAccessible::Role roleOfKind(const QWidget* control) {
        const QString kind = QString::fromLatin1(control->metaObject()->className());
        if (qobject_cast<const QLineEdit*>(control) != nullptr) {
            return QAccessible::EditableText;
        }
        if (kind == u"tolvex::SideBarRow") {
            return QAccessible::PageTab;
        }
        if (kind == u"tolvex::TextLink" || kind == u"tolvex::ElidedText") {
            return QAccessible::Link;
        }
        if (kind == u"tolvex::ProtocolCell" ||
            control->objectName().startsWith(QStringLiteral("language_"))) {
            return QAccessible::RadioButton;
        }
        if (kind == u"tolvex::SettingToggleItem" || kind == u"tolvex::ToggleSwitch" ||
            kind == u"tolvex::CheckDisc") {
            return QAccessible::CheckBox;
        }
        if (kind == u"tolvex::NodeListView") {
            return QAccessible::Tree;
        }
        if (kind == u"tolvex::TapListView") {
            return QAccessible::List;
        }
        EXPECT_EQ(qobject_cast<const QAbstractScrollArea*>(control), nullptr)
            << "a scrolling area that only holds controls is a Tab stop";
        EXPECT_NE(qobject_cast<const QAbstractButton*>(control), nullptr)
            << "no role is known for this kind of control";
        return QAccessible::Button;
    }
    // Whether the mark a control draws is ticked: a row's mark is a child of its own.
    static bool drawnAsChecked(const QAbstractButton* control) {
        if (const auto* mark = control->findChild<PictureMark*>()) {
            return mark->isOn();
        }
        if (const auto* radio = control->findChild<CheckDisc*>()) {
            return radio->isChecked();
        }
        return control->isChecked();
    }
    // From now on the window speaks German, and a name left in English fails expectSpoken.
    void switchToGerman() {
        const AppLocale german(QStringLiteral("de"));
        common().setLocale(german);
        // The recording shell stands in for the window's: the scope and the event by hand.
        _texts.setLocale(german);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(_window.get(), &change);
        _untranslated = test::englishTextsWordedOtherwiseIn(german.languageCode());
    }
    // Lines in every list the walk meets: nodes of two sections, a device beside this one, a
    // message, a website in the list of each mode.
    void giveEveryListLines() {
        ASSERT_TRUE(waitUntil([this] { return nodes().settled(); }));
        const std::vector<SharedNode> list = test::sharedNodes({
            {-1, QStringLiteral("auto"), 10000, 0, QStringLiteral("Auto")},
            {11, QStringLiteral("jp"), 45, 0, QStringLiteral("Tokyo")},
            {12, QStringLiteral("jp"), 60, 0, QStringLiteral("Osaka")},
        });
        nodes().setNodeList(list);
        nodes().setSelectNode(list.at(1));
        nodes().initSection();
        GlobalData::appData().userData.eid = 9;
        const auto session = [](qint64 eid, const char* name) {
            return Json{{"createTime", 1741305600000},
                        {"device", {{"eid", eid}, {"deviceName", name}, {"osType", "Android"}}}};
        };
        user().setUserSession(UserSession::fromJson(
            {{"list",
              Json::array({session(5, "Pixel 8"), session(6, "iPad"), session(9, "This one")})}}));
        user().setMessageList({MessageItem::fromJson(
            {{"id", 1}, {"title", "Welcome"}, {"content", "Hello"}, {"type", 0}})});
        GlobalData::appData().bypassSiteList = {QStringLiteral("a.example")};
        GlobalData::appData().routeSiteList = {QStringLiteral("b.example")};
    }
    // The walk went through the node list, the message list, a kick-out and a website's delete.
    void expectTheListsReached() const {
        for (const char* name : {"nodeList", "messageList", "kickOut", "deleteWebsite"}) {
            EXPECT_EQ(_reachedNames.count(QString::fromLatin1(name)), 1u) << name;
        }
    }
    // Every page and every route of the tabs, each walked with Tab.
    void walkEveryPageAndRoute() {
        for (const QString& key : CommonController::pageKeys()) {
            SCOPED_TRACE(key.toStdString());
            common().toPage(key);
            QCoreApplication::processEvents();
            expectTabReachesEveryControlVisibly();
        }
        nodes().setBypasserType(1);
        const QVariantMap directLists{{QStringLiteral("type"), 1}};
        const auto sign = [](const char* type) {
            return QVariantMap{{QStringLiteral("type"), QString::fromLatin1(type)}};
        };
        struct Route {
            const char* tab;
            const char* name;
            QVariantMap arguments;
        };
        const Route routes[] = {
            {"setting", "/language", {}},
            {"setting", "/protocol", {}},
            {"setting", "/bypasser", {}},
            {"setting", "/addRule", directLists},
            {"setting", "/addWebsite", directLists},
            {"login", "/login/sign", sign("login")},
            {"login", "/login/sign", sign("reg")},
            {"login", "/forgot", {}},
            {"login", "/login/qrcode", {}},
            {"account", "/changePwd", {}},
            {"account", "/deviceManage", {}},
        };
        for (const Route& route : routes) {
            SCOPED_TRACE(route.name);
            common().toPage(QString::fromLatin1(route.tab));
            RouteStack& stack = qobject_cast<TabNavigator*>(view().currentWidget())->routes();
            stack.push(QString::fromLatin1(route.name), route.arguments);
            // Past the slide, and the pages' own first steps 10 ms after they open.
            waitUntil([] { return false; }, 500ms);
            expectTabReachesEveryControlVisibly();
            stack.pop();
        }
    }
    static std::string describe(const QWidget* widget) {
        return std::string(widget->metaObject()->className()) + " " +
               widget->objectName().toStdString();
    }
    NodeController& nodes() { return *ServiceRegistry::instance().find<NodeController>(); }

    std::unique_ptr<QWidget> _window;
    MainPage* _page = nullptr;
    // The English texts of the language tables that the interface language words otherwise,
    // each with its key.
    QHash<QString, QString> _untranslated;
    std::set<QString> _reachedNames;
};

// The controller's page list is the one the tab view and the sidebar follow: a page missing from
// either would throw here.
TEST(MainPages, TheTabViewAndTheSidebarFollowTheControllersPages) {
    const auto& pages = tabPages();
    ASSERT_EQ(pages.size(), CommonController::pageKeys().size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].key, CommonController::pageKeys()[i]);
        EXPECT_EQ(pages[i].keptAlive, pages[i].key != u"msg") << pages[i].key.toStdString();
    }
    EXPECT_EQ(CommonController::sidebarEntryKeys(),
              (std::vector<QString>{QStringLiteral("home"), QStringLiteral("account"),
                                    QStringLiteral("share"), QStringLiteral("msg"),
                                    QStringLiteral("setting")}));
}

TEST_F(MainPageTest, EachSideBarEntryShowsItsPageAndMovesTheHighlight) {
    EXPECT_EQ(shownKey(), QStringLiteral("home"));
    const int entries = int(CommonController::sidebarEntryKeys().size());
    EXPECT_NO_THROW(sideBar().row(entries - 1));
    EXPECT_THROW(sideBar().row(entries), std::out_of_range);
    struct Case {
        int entry;
        bool registered;
        const char* key;
    };
    for (const Case& c :
         {Case{4, false, "setting"}, Case{1, false, "login"}, Case{1, true, "account"},
          Case{2, false, "share"}, Case{3, false, "msg"}, Case{0, false, "home"}}) {
        SCOPED_TRACE(c.key);
        UserData data;
        data.role = c.registered ? QStringLiteral("user") : QStringLiteral("guest");
        user().setUserData(data);
        click(sideBar().row(c.entry));
        EXPECT_EQ(shownKey(), QString::fromLatin1(c.key));
        EXPECT_EQ(sideBar().selectedIndex(), c.entry);
        EXPECT_TRUE(waitUntil([&] {
            return sideBar().highlight()->geometry() == sideBar().row(c.entry)->geometry();
        }));
    }
}

TEST_F(MainPageTest, PagesStayWhileOthersShowButTheMessagesAreBuiltAfresh) {
    common().toPage(QStringLiteral("setting"));
    const QPointer<QWidget> settings = view().currentWidget();
    common().toPage(QStringLiteral("msg"));
    const QPointer<QWidget> messages = view().currentWidget();
    common().toPage(QStringLiteral("setting"));
    EXPECT_EQ(view().currentWidget(), settings.data());
    // Dropped on a later turn of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(messages.isNull());
    common().toPage(QStringLiteral("msg"));
    EXPECT_NE(view().currentWidget(), nullptr);
    EXPECT_EQ(shownKey(), QStringLiteral("msg"));
    EXPECT_NE(view().page(1), nullptr);
}

// The keyboard focus follows a page switch onto the new page; on the settings list the first
// widget that takes it is the proxy-port box in the middle of the list.
TEST_F(MainPageTest, TheSettingsListOpensAtItsTopWhereverTheFocusWas) {
    _window->activateWindow();
    for (int entry : {1, 2, 3, 4}) {
        sideBar().row(entry)->click();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(shownKey(), QStringLiteral("setting"));
    auto* list = view().currentWidget()->findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

TEST_F(MainPageTest, TheMessageBadgeFollowsUnreadMessages) {
    user().setHasNewMsg(true);
    EXPECT_TRUE(sideBar().row(3)->hasBadge());
    EXPECT_FALSE(sideBar().row(0)->hasBadge());
    user().setHasNewMsg(false);
    EXPECT_FALSE(sideBar().row(3)->hasBadge());
}

TEST_F(MainPageTest, ATapBesideTheSideBarCollapsesItAndShowsNoOtherPage) {
    click(sideBar().expandButton());
    ASSERT_TRUE(waitUntil([&] { return sideBar().width() == SideBarAnimated::kExpandedWidth; }));
    test::saveScreenshot(_window.get(), QStringLiteral("main_page_expanded"));

    // On the page view, past the expanded panel: the placeholder takes no click.
    click(view().currentWidget(), QPoint(view().width() - 20, view().height() / 2));
    ASSERT_TRUE(waitUntil([&] { return sideBar().width() == SideBarAnimated::kCollapsedWidth; }));
    EXPECT_EQ(shownKey(), QStringLiteral("home"));
}

// The expanded sidebar lies over the page: Tab and Shift+Tab go round its own controls, never
// the page's under it, and Escape collapses it, as a tap beside it does; Tab then reaches the
// page again.
TEST_F(MainPageTest, TheExpandedSideBarKeepsTabToItselfAndEscapeCollapsesIt) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    QWidget* expand = sideBar().expandButton();
    expand->setFocus(Qt::TabFocusReason);
    QTest::keyClick(expand, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return sideBar().width() == SideBarAnimated::kExpandedWidth; }));
    std::set<QWidget*> stops;
    for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(_window->windowHandle(), Qt::Key_Tab, modifiers);
            QWidget* stop = QApplication::focusWidget();
            ASSERT_NE(stop, nullptr);
            EXPECT_TRUE(sideBar().isAncestorOf(stop)) << describe(stop);
            stops.insert(stop);
        }
    }
    // Its toggle and its five entries.
    EXPECT_EQ(stops.size(), 6u);

    QTest::keyClick(_window->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return sideBar().width() == SideBarAnimated::kCollapsedWidth; }));
    EXPECT_EQ(shownKey(), QStringLiteral("home"));
    bool pageReached = false;
    for (int step = 0; step < 12 && !pageReached; ++step) {
        QTest::keyClick(_window->windowHandle(), Qt::Key_Tab);
        pageReached = view().isAncestorOf(QApplication::focusWidget());
    }
    EXPECT_TRUE(pageReached);
}

TEST_F(MainPageTest, TheTitleBarMovesMinimisesAndHidesTheWindow) {
    QWidget* bar = _page->findChild<QWidget*>(QStringLiteral("titleBar"));
    ASSERT_NE(bar, nullptr);
    const QPoint before = _window->pos();
    QWindow* handle = _window->windowHandle();
    const QPoint grab = bar->mapTo(_window.get(), QPoint(40, bar->height() / 2));
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    QTest::mouseMove(handle, grab + QPoint(30, 20));
    // The window followed the pointer, which now lies where it grabbed the window.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grab);
    EXPECT_EQ(_window->pos(), before + QPoint(30, 20));

    click(_page->findChild<QWidget*>(QStringLiteral("windowMinimize")));
    EXPECT_TRUE(waitUntil([&] { return _window->isMinimized(); }));
    _window->showNormal();

    click(_page->findChild<QWidget*>(QStringLiteral("windowClose")));
    EXPECT_TRUE(_window->isHidden());
    // Hidden, not closed: the page is still there for the tray to show.
    EXPECT_NE(_window->findChild<MainPage*>(), nullptr);
}

TEST_F(MainPageTest, ShortlyAfterItIsBuiltItAsksForAnUpdateAndTheFreeTimeQuietly) {
    EXPECT_TRUE(waitUntil([&] {
        return requestsTo("/v1/app/version").size() == 1 &&
               requestsTo("/v1/user/get_free_time").size() == 1;
    }));
    // Nobody asked: the failed check goes to the log, and no toast greets every start.
    ASSERT_TRUE(
        waitUntil([&] { return !logLines(QStringLiteral("checkUpdate failed")).isEmpty(); }));
    EXPECT_EQ(_toasts, std::vector<QString>{});
}

// The sidebar's and the title bar's icons are named for a screen reader in the new language
// too. The window's buttons take no keyboard focus, as a system title bar's do not, so the Tab
// walks never meet them.
TEST_F(MainPageTest, TheSideBarRelabelsInTheNewLanguage) {
    click(sideBar().expandButton());
    switchToGerman();
    EXPECT_EQ(sideBar().highlight()->item().text, QStringLiteral("Startseite"));
    const auto spokenName = [](QWidget* control) {
        return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
    };
    EXPECT_EQ(spokenName(sideBar().row(4)), QStringLiteral("Einstellungen"));
    EXPECT_EQ(spokenName(sideBar().expandButton()), QStringLiteral("Menü zuklappen"));
    EXPECT_EQ(spokenName(_page->findChild<QWidget*>(QStringLiteral("windowMinimize"))),
              QStringLiteral("Minimieren"));
    EXPECT_EQ(spokenName(_page->findChild<QWidget*>(QStringLiteral("windowClose"))),
              QStringLiteral("Schließen"));
    ASSERT_TRUE(waitUntil([&] { return sideBar().width() == SideBarAnimated::kExpandedWidth; }));
    test::saveScreenshot(_window.get(), QStringLiteral("main_page_de"));
}

// Space would press a button that held the focus at start: the renewal pill opened the payment
// page.
TEST_F(MainPageTest, AtStartNoButtonHoldsTheKeyboardFocus) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    EXPECT_EQ(QApplication::focusWidget(), _page);
    QTest::keyClick(_window->windowHandle(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(_shell.loadingShown, 0) << "Space pressed something";
    EXPECT_EQ(shownKey(), QStringLiteral("home"));
}

// Qt hands the focus from the page that goes to the first control of the page that comes, where
// no ring showed it and a Space pressed it: after a click on the sidebar from a text field the
// sign-in link switched the page (or the renewal pill opened the payment page), after a push
// from one the back arrow popped the new page again. The page a person sees holds it, Space
// presses nothing there and Tab starts on it.
TEST_F(MainPageTest, APageThatComesAfterAClickHoldsTheFocusItselfAndSpacePressesNothing) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    const auto settingsRoutes = [this]() -> RouteStack& {
        return qobject_cast<TabNavigator*>(view().page(1))->routes();
    };
    // A control of the settings list, scrolled into view as a person scrolls to it.
    const auto onSettings = [this](const char* name) {
        auto* control = _page->findChild<QWidget*>(QString::fromLatin1(name));
        // Laid out, now that the page is shown.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view().currentWidget()->findChild<QScrollArea*>()->ensureWidgetVisible(control);
        return control;
    };
    // The field's leading end: the list's scroll bar lies over the other one in this window.
    const QPoint inField(8, 8);
    struct Case {
        const char* what;
        std::function<void()> bring;
        std::function<QWidget*()> shown;
        std::function<QString()> where;
    };
    const Case cases[] = {
        {"a tab",
         [&] {
             click(sideBar().row(4));
             click(onSettings("proxyPortInput"), inField);
             click(sideBar().row(0));
         },
         [&] { return view().currentWidget(); }, [&] { return shownKey(); }},
        {"a route",
         [&] {
             click(sideBar().row(4));
             click(onSettings("proxyPortInput"), inField);
             click(onSettings("protocol"));
             ASSERT_TRUE(test::waitForSlide(settingsRoutes()));
         },
         [&] { return settingsRoutes().currentWidget(); },
         [&] { return settingsRoutes().currentRouteName(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.bring();
        QWidget* shown = c.shown();
        const QString where = c.where();
        EXPECT_EQ(QApplication::focusWidget(), shown) << describe(QApplication::focusWidget());

        QTest::keyClick(_window->windowHandle(), Qt::Key_Space);
        QCoreApplication::processEvents();
        EXPECT_EQ(c.where(), where) << "Space pressed something";
        EXPECT_EQ(_shell.loadingShown, 0) << "Space pressed something";
        QTest::keyClick(_window->windowHandle(), Qt::Key_Tab);
        EXPECT_TRUE(shown->isAncestorOf(QApplication::focusWidget()));
    }
}

// A double-click on a button that brings another page: the page is there by the second press,
// and that press, the rest of the click on the button, tapped what lay under the pointer on it.
// Once signed in from a double-click on Sign In the app connected to the country there; a
// double-click on the Language row picked the language that came under it. A click of its own,
// later, taps there as ever.
TEST_F(MainPageTest, TheRestOfADoubleClickThatBroughtAPageTapsNothingOnIt) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    ASSERT_TRUE(waitUntil([this] { return nodes().settled(); }));
    std::vector<test::TestNode> countries;
    for (const char* area : {"jp", "us", "de", "gb", "fr", "nl", "sg", "ca"}) {
        countries.push_back({int(countries.size()) + 1, QString::fromLatin1(area), 40, 0,
                             QString::fromLatin1(area)});
    }
    const std::vector<SharedNode> list = test::sharedNodes(countries);
    nodes().setNodeList(list);
    nodes().setSelectNode(list.at(0));
    nodes().initSection();
    answer("/v1/user/login", {{"token", "account-token"}, {"role", "email"}, {"level", 0}});
    const auto routesOf = [this](const char* tab) -> RouteStack& {
        common().toPage(QString::fromLatin1(tab));
        return qobject_cast<TabNavigator*>(view().currentWidget())->routes();
    };
    RouteStack* settings = nullptr;

    struct Case {
        const char* what;
        // The button, on its page in view.
        std::function<QWidget*()> button;
        std::function<bool()> arrived;
        // What a tap on the page that came changes.
        std::function<QString()> state;
    };
    const Case cases[] = {
        {"Sign In",
         [&] {
             RouteStack& login = routesOf("login");
             login.push(QStringLiteral("/login/sign"),
                        {{QStringLiteral("type"), QStringLiteral("login")}});
             EXPECT_TRUE(test::waitForSlide(login));
             _page->findChild<QLineEdit*>(QStringLiteral("signEmail"))
                 ->setText(QStringLiteral("ana@example.com"));
             _page->findChild<QLineEdit*>(QStringLiteral("signPassword"))
                 ->setText(QStringLiteral("long enough"));
             return _page->findChild<QWidget*>(QStringLiteral("signMain"));
         },
         [&] { return shownKey() == u"home"; },
         [&] { return QString::number(nodes().selectNode()->id.value_or(0)); }},
        {"Language",
         [&] {
             settings = &routesOf("setting");
             QCoreApplication::processEvents();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
             return _page->findChild<QWidget*>(QStringLiteral("language"));
         },
         [&] {
             return settings->currentRouteName() == u"/language" && test::waitForSlide(*settings);
         },
         [&] { return common().locale().languageCode(); }},
    };
    QWindow* window = _window->windowHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* button = c.button();
        ASSERT_NE(button, nullptr);
        const QPoint at = button->mapTo(_window.get(), button->rect().center());
        const QString before = c.state();

        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        ASSERT_TRUE(waitUntil(c.arrived));
        // QTest keeps two clicks apart by more than a double-click's interval; the second
        // press of a double-click comes a moment after the first release.
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        EXPECT_EQ(c.state(), before) << "the second press tapped the page that came";

        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        EXPECT_NE(c.state(), before) << "nothing to tap lies there";
    }
}

// On every page and every page of a tab Tab reaches each control that takes the keyboard's
// focus (no scrolling area is one), the one it is on looks different from how it looks
// without, and a screen reader is told what each control is.
TEST_F(MainPageTest, TabReachesEveryControlOfEachPageAndShowsWhereItIs) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    giveEveryListLines();
    walkEveryPageAndRoute();
    expectTheListsReached();
}

// The same walk in German, over pages built in English and the language page on which German
// was chosen: a control whose name was set once, or never looked up in the language tables,
// still says it in English.
TEST_F(MainPageTest, EveryControlIsNamedInTheInterfaceLanguage) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    giveEveryListLines();
    for (const QString& key : CommonController::pageKeys()) {
        common().toPage(key);
        QCoreApplication::processEvents();
    }
    common().toPage(QStringLiteral("setting"));
    RouteStack& settings = qobject_cast<TabNavigator*>(view().currentWidget())->routes();
    settings.push(QStringLiteral("/language"));
    QCoreApplication::processEvents();
    switchToGerman();
    expectTabReachesEveryControlVisibly();
    settings.pop();
    walkEveryPageAndRoute();
    expectTheListsReached();
}

}  // namespace
}  // namespace main_page_test_
}  // namespace tolvex
