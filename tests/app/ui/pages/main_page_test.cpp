#include "ui/pages/main_page.h"

#include <memory>
#include <set>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "common/global_data.h"
#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "controller/user_controller.h"
#include "di/service_locator.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "support/controllers/controller_test_base.h"
#include "support/ui/screenshot.h"
#include "ui/nav/route_stack.h"
#include "ui/pages/setting_page.h"
#include "ui/pages/tab_pages.h"
#include "ui/pages/tab_view.h"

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

    // From the main page round the window once with Tab: every shown button that takes the
    // keyboard's focus is reached, and each looks different while it has it.
    void expectTabReachesEveryButtonVisibly() {
        _page->setFocus(Qt::OtherFocusReason);
        std::set<QAbstractButton*> reached;
        for (int step = 0; step < 300; ++step) {
            QTest::keyClick(_window->windowHandle(), Qt::Key_Tab);
            auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            if (button != nullptr && !reached.insert(button).second) {
                break;  // round once
            }
        }
        for (QAbstractButton* button : _window->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->isEnabled() &&
                (button->focusPolicy() & Qt::TabFocus) != 0) {
                EXPECT_EQ(reached.count(button), 1u) << describe(button);
            }
        }
        for (QAbstractButton* button : reached) {
            button->setFocus(Qt::TabFocusReason);
            const QImage focused = button->grab().toImage();
            _page->setFocus(Qt::OtherFocusReason);
            EXPECT_NE(focused, button->grab().toImage()) << describe(button);
        }
    }
    static std::string describe(const QWidget* widget) {
        return std::string(widget->metaObject()->className()) + " " +
               widget->objectName().toStdString();
    }
    NodeController& nodes() { return *ServiceRegistry::instance().find<NodeController>(); }

    std::unique_ptr<QWidget> _window;
    MainPage* _page = nullptr;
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

TEST_F(MainPageTest, TheSideBarRelabelsInTheNewLanguage) {
    click(sideBar().expandButton());
    common().setLocale(AppLocale(QStringLiteral("de")));
    // The recording shell stands in for the window's: the scope and the event by hand.
    _texts.setLocale(AppLocale(QStringLiteral("de")));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(_window.get(), &change);
    EXPECT_EQ(sideBar().highlight()->item().text, QStringLiteral("Startseite"));
    EXPECT_EQ(sideBar().row(4)->accessibleName(), QStringLiteral("Einstellungen"));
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

// On every page and settings page Tab reaches each button that takes the keyboard's focus, and
// the one it is on looks different from how it looks without.
TEST_F(MainPageTest, TabReachesEveryButtonOfEachPageAndShowsWhereItIs) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    for (const QString& key : CommonController::pageKeys()) {
        SCOPED_TRACE(key.toStdString());
        common().toPage(key);
        QCoreApplication::processEvents();
        expectTabReachesEveryButtonVisibly();
    }
    nodes().setBypasserType(1);
    common().toPage(QStringLiteral("setting"));
    RouteStack& settings = qobject_cast<SettingNavigator*>(view().currentWidget())->routes();
    const QVariantMap directLists{{QStringLiteral("type"), 1}};
    for (const char* route : {"/language", "/protocol", "/bypasser", "/addRule", "/addWebsite"}) {
        SCOPED_TRACE(route);
        settings.push(QString::fromLatin1(route), directLists);
        // Past the slide, and the pages' own first steps 10 ms after they open.
        waitUntil([] { return false; }, 500ms);
        expectTabReachesEveryButtonVisibly();
        settings.pop();
    }
}

}  // namespace
}  // namespace main_page_test_
}  // namespace tolvex
