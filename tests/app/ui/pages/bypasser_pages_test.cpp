/*
 * Tests the split-tunnelling page and the two pages it opens: the rule picker at "/addRule" and
 * the website editor at "/addWebsite". The fixture builds on SettingsFixture, counts every
 * AppUpdate published on the global event bus, and finds the switches, rows, rule checkboxes and
 * website list by object name. Each test first fills the lists in GlobalData::appData(), then
 * opens settings and pushes a route. It drives the widgets with taps and keys and checks both what
 * is shown and the stored lists.
 */
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include "bean/app_update.h"
#include "common/global_data.h"
#include "controller/add_website_controller.h"
#include "di/service_registry.h"
#include "settings_fixture.h"
#include "support/qt_printers.h"
#include "ui/pages/add_rule_page.h"
#include "ui/pages/add_website_page.h"
#include "ui/pages/bypasser_page.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/widget/tap_button.h"
#include "ui/widgets/setting_item.h"

namespace tolvex {
namespace bypasser_pages_test_ {
namespace {

using test::waitUntil;
using Sites = std::vector<QString>;

// Shared helpers look widgets up by object name. _fired counts the AppUpdate events seen since
// SetUp.
class BypasserPagesTest : public test::SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // Each AppUpdate raises _fired by one, and the subscription handle is kept in _updates for
        // the fixture's life.
        _updates = GlobalData::eventBus().on<AppUpdate>([this](const AppUpdate&) { ++_fired; });
    }

    QAbstractButton* directSwitch() const {
        return find<QAbstractButton>(QStringLiteral("directSwitch"));
    }
    QAbstractButton* routeSwitch() const {
        return find<QAbstractButton>(QStringLiteral("routeSwitch"));
    }
    SettingItem* row(const char* name) const {
        return find<SettingItem>(QString::fromLatin1(name));
    }

    // Opens the website editor of `mode` and waits until it has bound its list.
    QWidget* openWebsiteEditor(int mode) {
        const char* route = "/addWebsite";
        QWidget* page = pushed(QString::fromLatin1(route), {{QStringLiteral("type"), mode}});
        auto* editor = ServiceRegistry::instance().find<AddWebsiteController>();
        // The editor's controller is taken from the service registry, and its type() reaching
        // `mode` is the signal this helper waits for, so callers can use "websiteList" as soon as
        // it returns.
        EXPECT_TRUE(waitUntil([editor, mode] { return editor->type() == mode; }));
        return page;
    }
    QAbstractButton* ruleCheck(const char* tag) const {
        // A cell is named "rule_" plus the tag, and its checkbox is the child named "check". If no
        // such cell exists the result is null.
        QWidget* cell = find(QStringLiteral("rule_") + QString::fromLatin1(tag));
        return cell ? cell->findChild<QAbstractButton*>(QStringLiteral("check")) : nullptr;
    }
    // Typing appends to whatever the field already holds, so callers that retry clear the field
    // first, as the refusal loop does.
    void addWebsite(const QString& text) {
        auto* input = find<QLineEdit>(QStringLiteral("websiteInput"));
        tap(input);
        QTest::keyClicks(input, text);
        tap(find(QStringLiteral("confirm")));
    }
    // Reads the display text of column 0 row by row, so the order is the order the view shows.
    Sites listedWebsites() const {
        const auto* list = find<QListView>(QStringLiteral("websiteList"));
        Sites shown;
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            shown.push_back(list->model()->index(i, 0).data().toString());
        }
        return shown;
    }
    // Pending events run before the count is read, so an update still waiting in the queue is
    // counted too.
    int firedUpdates() {
        QCoreApplication::processEvents();
        return _fired;
    }

    int _fired = 0;
    EventBus::Subscription _updates;
};

TEST_F(BypasserPagesTest, TheTwoSwitchesHoldOneModeAtATime) {
    struct Case {
        qint64 before;
        const char* flipped;  // "direct" or "route"
        qint64 after;
    };
    // The modes are 0 for neither, 1 for direct and 2 for route. Tapping the other mode's switch
    // moves to that mode: {2, "direct"} gives 1. Tapping the active mode's switch turns it off:
    // {1, "direct"} gives 0.
    const Case cases[] = {{0, "direct", 1}, {2, "direct", 1}, {1, "direct", 0},
                          {0, "route", 2},  {1, "route", 2},  {2, "route", 0}};
    GlobalData::appData().bypassSiteList = {QStringLiteral("a.example")};
    GlobalData::appData().routeSubList = {QStringLiteral("google")};
    openSettings();
    pushed(QStringLiteral("/bypasser"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.flipped);
        // The mode is set directly before every tap, so each case starts from its own `before` and
        // not from the previous case's result.
        nodes().setBypasserType(c.before);
        tap(std::string_view(c.flipped) == "direct" ? directSwitch() : routeSwitch());
        EXPECT_EQ(nodes().bypasserType(), c.after);
        EXPECT_EQ(GlobalData::appData().bypasserType, c.after);
        // Checking both switches shows that exactly one, or none, is on.
        EXPECT_EQ(directSwitch()->isChecked(), c.after == 1);
        EXPECT_EQ(routeSwitch()->isChecked(), c.after == 2);
        // Each mode's lists stay as they were.
        EXPECT_EQ(GlobalData::appData().bypassSiteList, Sites{QStringLiteral("a.example")});
        EXPECT_EQ(GlobalData::appData().routeSubList, Sites{QStringLiteral("google")});
    }
}

// A mode's count rows appear only while that mode is active, and they sit below that mode's
// switch.
TEST_F(BypasserPagesTest, TheCountsShowBelowTheSwitchOfTheirMode) {
    GlobalData::appData().bypassSiteList = {
        QStringLiteral("a.example"), QStringLiteral("b.example"), QStringLiteral("c.example")};
    GlobalData::appData().routeSiteList = {QStringLiteral("d.example")};
    openSettings();
    pushed(QStringLiteral("/bypasser"));
    EXPECT_FALSE(row("directWebsites")->isVisible());
    EXPECT_FALSE(row("routeWebsites")->isVisible());

    nodes().setBypasserType(1);
    EXPECT_TRUE(row("directWebsites")->isVisible());
    EXPECT_TRUE(row("directRules")->isVisible());
    EXPECT_FALSE(row("routeRules")->isVisible());
    // The title counts the three entries in bypassSiteList and ignores routeSiteList.
    EXPECT_EQ(row("directWebsites")->title(), QStringLiteral("3 Websites Selected"));
    EXPECT_EQ(row("directRules")->title(), QStringLiteral("0 Rules Selected"));
    // Page coordinates are compared, so the direct rows lie between the direct switch and the
    // route switch.
    EXPECT_LT(directSwitch()->mapTo(currentPage(), QPoint()).y(),
              row("directWebsites")->mapTo(currentPage(), QPoint()).y());
    EXPECT_LT(row("directRules")->mapTo(currentPage(), QPoint()).y(),
              routeSwitch()->mapTo(currentPage(), QPoint()).y());

    nodes().setBypasserType(2);
    EXPECT_FALSE(row("directWebsites")->isVisible());
    EXPECT_TRUE(row("routeWebsites")->isVisible());
    EXPECT_EQ(row("routeWebsites")->title(), QStringLiteral("1 Websites Selected"));
    EXPECT_GT(row("routeWebsites")->mapTo(currentPage(), QPoint()).y(),
              routeSwitch()->mapTo(currentPage(), QPoint()).y());
}

TEST_F(BypasserPagesTest, ARuleTickedAndUntickedIsAnnouncedEachTimeAndCounted) {
    openSettings();
    nodes().setBypasserType(1);
    QWidget* bypasser = pushed(QStringLiteral("/bypasser"));
    tap(row("directRules"));
    ASSERT_EQ(routes().currentRouteName(), QStringLiteral("/addRule"));
    waitForSlide();
    ASSERT_EQ(
        currentPage()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^rule_"))).size(),
        15);
    QCoreApplication::processEvents();
    QAbstractButton* netflix = ruleCheck("netflix");
    reveal(netflix);
    tap(netflix);
    EXPECT_TRUE(netflix->isChecked());
    EXPECT_EQ(GlobalData::appData().bypassSubList, Sites{QStringLiteral("netflix")});
    // One tick publishes exactly one update.
    EXPECT_EQ(firedUpdates(), 1);
    // The split-tunnelling page below counts it already.
    EXPECT_EQ(bypasser->findChild<SettingItem*>(QStringLiteral("directRules"))->title(),
              QStringLiteral("1 Rules Selected"));
    // A tap beside the checkbox changes nothing.
    tap(find(QStringLiteral("rule_netflix")));
    EXPECT_TRUE(netflix->isChecked());

    tap(netflix);
    EXPECT_FALSE(netflix->isChecked());
    EXPECT_TRUE(GlobalData::appData().bypassSubList.empty());
    EXPECT_EQ(firedUpdates(), 2);
    // Waits for the stored settings to be written, so no save is still pending when the test ends.
    ASSERT_TRUE(waitUntil([] { return !GlobalData::hasPendingSave(); }));
}

// With mode 2 the picker reads routeSubList, so "youtube" and "ai" become ticked and "google"
// stays unticked.
TEST_F(BypasserPagesTest, ThePickerTicksTheSetsTheModesListHolds) {
    GlobalData::appData().routeSubList = {QStringLiteral("youtube"), QStringLiteral("ai")};
    openSettings();
    QWidget* page = routes().push(QStringLiteral("/addRule"), {{QStringLiteral("type"), 2}});
    // Unticked until the list is bound, 10 ms after the page opened.
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("rule_youtube"))
                     ->findChild<QAbstractButton*>()
                     ->isChecked());
    // The ticks appear only after the list is bound, so this waits rather than checking at once.
    ASSERT_TRUE(waitUntil([this] { return ruleCheck("youtube")->isChecked(); }));
    EXPECT_TRUE(ruleCheck("ai")->isChecked());
    EXPECT_FALSE(ruleCheck("google")->isChecked());
}

TEST_F(BypasserPagesTest, TheWebsiteEditorAddsNewestFirstRefusesWithAToastAndDeletes) {
    openSettings();
    openWebsiteEditor(2);
    // The tester checks that the model stays consistent through every insert and removal below,
    // for as long as it is in scope.
    QAbstractItemModelTester tester(find<QListView>(QStringLiteral("websiteList"))->model());
    addWebsite(QStringLiteral("first.example"));
    addWebsite(QStringLiteral("second.example"));
    // The newest website comes first, and the stored routeSiteList keeps that same order.
    EXPECT_EQ(listedWebsites(),
              (Sites{QStringLiteral("second.example"), QStringLiteral("first.example")}));
    EXPECT_EQ(GlobalData::appData().routeSiteList, listedWebsites());
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("websiteInput"))->text().isEmpty());

    // A refused text stays in the field, so the user can correct it.
    auto* input = find<QLineEdit>(QStringLiteral("websiteInput"));
    // Whitespace alone counts as empty. "FIRST.example" is refused as a duplicate of
    // "first.example", so the comparison ignores case. A URL with a scheme and a 300-character
    // text are both refused as not being a host name.
    const struct {
        QString typed;
        QString toast;
    } refused[] = {
        {QStringLiteral("   "), texts().theWebsiteCannotBeEmpty()},
        {QStringLiteral("FIRST.example"), texts().theRecordAlreadyExists()},
        {QStringLiteral("http://x"), texts().websiteMustBeAHostName()},
        {QString(300, u'w'), texts().websiteMustBeAHostName()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed.toStdString());
        input->clear();
        _toasts.clear();
        addWebsite(c.typed);
        // Each refusal shows exactly one toast.
        EXPECT_EQ(_toasts, std::vector{c.toast});
        EXPECT_EQ(input->text(), c.typed);
        EXPECT_EQ(listedWebsites().size(), 2u);
    }
    input->clear();

    // Return sends the field as Confirm does, refusals included.
    tap(input);
    QTest::keyClicks(input, QStringLiteral("http://x"));
    _toasts.clear();
    // Both Return and the keypad's Enter submit the field.
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(_toasts, std::vector{texts().websiteMustBeAHostName()});
    input->clear();
    QTest::keyClicks(input, QStringLiteral("third.example"));
    QTest::keyClick(input, Qt::Key_Enter);
    EXPECT_EQ(listedWebsites(),
              (Sites{QStringLiteral("third.example"), QStringLiteral("second.example"),
                     QStringLiteral("first.example")}));
    EXPECT_TRUE(input->text().isEmpty());

    auto* list = find<QListView>(QStringLiteral("websiteList"));
    // After three additions the rows are third, second and first, so row 1 is "second.example".
    const QRect second = list->visualRect(list->model()->index(1, 0));
    // The delegate computes the icon's rect from the row rect and the layout direction, so the tap
    // lands on the icon in either direction.
    tapAt(list->viewport(),
          WebsiteRowDelegate::deleteIconRect(second, list->layoutDirection()).center());
    EXPECT_EQ(listedWebsites(),
              (Sites{QStringLiteral("third.example"), QStringLiteral("first.example")}));
    // Refused texts published nothing, so the count below is made up of additions and deletions
    // only.
    EXPECT_EQ(GlobalData::appData().routeSiteList, listedWebsites());
    // Three additions and one deletion were announced.
    EXPECT_EQ(firedUpdates(), 4);
}

// Each website's delete icon is a button that Tab reaches (the list itself is no stop), named
// "Delete" and its website. Space deletes as a click does, and the focus stays in the list on
// the button now in that row, or the last one; with the list empty it goes to Confirm. The
// names follow the interface language.
TEST_F(BypasserPagesTest, TheKeyboardDeletesWebsitesAndStaysInTheList) {
    openSettings();
    openWebsiteEditor(2);
    for (const char* site : {"a.example", "b.example", "c.example"}) {
        addWebsite(QString::fromLatin1(site));
    }
    // Keys go to the window handle, so focus moves pass through the window. processEvents lets the
    // move take effect before the focus is checked.
    const auto press = [this](Qt::Key key) {
        QTest::keyClick(_window->layers.windowHandle(), key);
        QCoreApplication::processEvents();
    };
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name)
                     : QString();
    };
    const auto* list = find<QListView>(QStringLiteral("websiteList"));
    auto* confirm = find<QAbstractButton>(QStringLiteral("confirm"));
    // With a Tab-reason focus on Confirm, the next Tab reaches the first row's button,
    // "c.example", because the newest row is on top.
    confirm->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("Delete: c.example"));
    // The button is a widget placed over the list's viewport, not a row the list itself paints.
    EXPECT_EQ(QApplication::focusWidget()->parentWidget(), list->viewport());
    press(Qt::Key_Tab);
    auto* button = qobject_cast<TapButton*>(QApplication::focusWidget());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(focusName(), QStringLiteral("Delete: b.example"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->role(), QAccessible::Button);
    EXPECT_TRUE(button->focusRingShown());

    // Deleting "b.example" from row 1 leaves "a.example" in that row, and the focus lands on that
    // row's button.
    press(Qt::Key_Space);
    EXPECT_EQ(listedWebsites(), (Sites{QStringLiteral("c.example"), QStringLiteral("a.example")}));
    // Elsewhere, the next Space would press whatever the focus went to (the back arrow).
    ASSERT_EQ(focusName(), QStringLiteral("Delete: a.example"));
    button = qobject_cast<TapButton*>(QApplication::focusWidget());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->focusRingShown());
    // "a.example" was the last row, so the focus moves to the button of the new last row,
    // "c.example".
    press(Qt::Key_Space);
    ASSERT_EQ(focusName(), QStringLiteral("Delete: c.example"));
    // Deleting the only remaining website empties the list, and the focus moves to Confirm.
    press(Qt::Key_Space);
    EXPECT_TRUE(listedWebsites().empty());
    EXPECT_EQ(QApplication::focusWidget(), confirm);
    EXPECT_TRUE(GlobalData::appData().routeSiteList.empty());

    // Named anew in another language.
    addWebsite(QStringLiteral("d.example"));
    useLanguage("de");
    // Row 0's index widget is its delete button, and it is renamed when the language changes.
    QWidget* named = list->indexWidget(list->model()->index(0, 0));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(named)->text(QAccessible::Name),
              QStringLiteral("Löschen: d.example"));
}

TEST_F(BypasserPagesTest, TheWebsiteEditorFollowsTheScreenScaler) {
    // The scaler watches the window's layers, so resizing them changes its factor.
    Scale::instance().watch(&_window->layers);
    openSettings();
    QWidget* page = openWebsiteEditor(2);
    auto* band = find<QLabel>(QStringLiteral("addWebsiteBand"));
    const auto scaled = [&] {
        return std::pair{page->layout()->contentsMargins().left(), band->indent()};
    };
    // At the starting size, the margin and the band's indent are the design values passed through
    // Scale::px.
    EXPECT_EQ(scaled(), std::pair(Scale::px(metrics::kPageMargin), Scale::px(16)));
    // From about half the design's width to the whole of it.
    _window->layers.resize(static_cast<int>(Scale::kDesignWidth), 700);
    // Once the window is as wide as the design, the factor becomes 1 and the raw design values
    // apply.
    ASSERT_TRUE(waitUntil([] { return Scale::instance().factor() == 1; }));
    EXPECT_EQ(scaled(), std::pair(static_cast<int>(metrics::kPageMargin), 16));
}

}  // namespace
}  // namespace bypasser_pages_test_
}  // namespace tolvex
