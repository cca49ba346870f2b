/*
 * Tests the settings language page and protocol page, driven through a settings fixture that opens
 * the settings list and pushes routes onto it. The helpers read state only from the widget of the
 * current route. Language rows are the page's SettingToggleItem children, and each row's object
 * name carries "language_" plus a code. Protocol entries are its ProtocolCell children. The tests
 * check which row is marked, that a language change relabels pages already built, that Tab scrolls
 * a row into view, and that a chosen protocol entry is stored whole with a pending save.
 */
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "common/global_data.h"
#include "settings_fixture.h"
#include "support/qt_printers.h"
#include "ui/pages/language_page.h"
#include "ui/pages/protocol_page.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widgets/setting_item.h"
#include "ui/widgets/setting_section.h"

namespace tolvex {
namespace language_protocol_test_ {
namespace {

using test::waitUntil;

class LanguageAndProtocolTest : public test::SettingsFixture {
protected:
    // Every SettingToggleItem under the current page counts as a language row, so the count of 16
    // holds only while the language page has no other toggle items.
    QList<SettingToggleItem*> languageRows() const {
        return currentPage()->findChildren<SettingToggleItem*>();
    }
    // The language codes whose rows are marked.
    QStringList markedLanguages() const {
        // Codes come in findChildren order. For example, "language_de" loses its nine-character
        // prefix and gives "de".
        QStringList marked;
        for (const SettingToggleItem* row : languageRows()) {
            if (row->value()) {
                marked.append(row->objectName().mid(QStringLiteral("language_").size()));
            }
        }
        return marked;
    }
    QString pageTitle() const { return find<PageTitleBar>(QString())->title(); }
    QList<ProtocolCell*> cells() const { return currentPage()->findChildren<ProtocolCell*>(); }
    qint64 chosenProtocol() const {
        // -1 means no cell is chosen. A second chosen cell fails the EXPECT, but the loop keeps
        // going and returns the last chosen cell's type.
        qint64 chosen = -1;
        for (const ProtocolCell* cell : cells()) {
            if (cell->isChosen()) {
                EXPECT_EQ(chosen, -1) << "two radios are marked";
                chosen = cell->type();
            }
        }
        return chosen;
    }
};

TEST_F(LanguageAndProtocolTest, TheLanguagePageMarksTheCurrentLanguageOfItsSixteen) {
    openSettings();
    tap(find(QStringLiteral("language")));
    waitForSlide();
    // An assertion stops the test here, so the checks on marks and titles never run against a list
    // of the wrong size.
    ASSERT_EQ(languageRows().size(), 16);
    EXPECT_EQ(markedLanguages(), QStringList{QStringLiteral("en")});
    EXPECT_EQ(find<SettingToggleItem>(QStringLiteral("language_ja"))->title(),
              QStringLiteral("日本語"));
    // The Dutch row carries the code "af".
    useLanguage("af");
    EXPECT_EQ(markedLanguages(), QStringList{QStringLiteral("af")});
    EXPECT_EQ(find<SettingToggleItem>(QStringLiteral("language_af"))->title(),
              QStringLiteral("Nederlands"));
}

TEST_F(LanguageAndProtocolTest, ChoosingALanguageRelabelsEveryScreenAndThePageStaysOpen) {
    openSettings();
    // The settings list is kept before the language page covers it. Later checks use it to prove
    // that hidden widgets were relabelled, and that back returns to this same widget.
    QWidget* list = currentPage();
    pushed(QStringLiteral("/language"));
    tap(find(QStringLiteral("language_de")));

    EXPECT_EQ(common().locale().languageCode(), QStringLiteral("de"));
    EXPECT_EQ(GlobalData::appData().currentLocale, QStringLiteral("de"));
    EXPECT_EQ(routes().currentRouteName(), QStringLiteral("/language"));
    EXPECT_EQ(markedLanguages(), QStringList{QStringLiteral("de")});
    // The texts are read after the tap, so they come from the German table. The assertion confirms
    // that German is really in use before labels are compared with it.
    const S german = texts();
    ASSERT_EQ(german.language(), QStringLiteral("Sprache"));
    EXPECT_EQ(pageTitle(), german.language());
    // The list below relabelled too, though it is not in view.
    EXPECT_EQ(list->findChild<SettingItem*>(QStringLiteral("getSupport"))->title(),
              german.getSupport());
    EXPECT_EQ(list->findChild<SettingDetailItem*>(QStringLiteral("bypasser"))->title(),
              german.bypasser());
    EXPECT_EQ(list->findChild<SystemServiceItem*>(QStringLiteral("privilegedService"))->status(),
              german.serviceMissing());

    // Tapping the marked row applies it again.
    tap(find(QStringLiteral("language_de")));
    // Tapping the marked row again still leaves exactly one row marked, and it is the same one.
    EXPECT_EQ(markedLanguages(), QStringList{QStringLiteral("de")});
    tap(find<QAbstractButton>(QStringLiteral("back")));
    ASSERT_TRUE(waitUntil([this, list] { return currentPage() == list; }));
}

// The list of languages is no Tab stop of its own, and Tab from the back arrow onto its first
// row, out of view while the list shows its end, scrolls that row into view.
TEST_F(LanguageAndProtocolTest, TabOntoALanguageOutOfViewScrollsToIt) {
    openSettings();
    tap(find(QStringLiteral("language")));
    waitForSlide();
    auto* area = currentPage()->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
    // Scrolling to the maximum pushes the first row above the viewport. The ASSERT_GT makes sure
    // the list is taller than its viewport, since otherwise nothing can scroll.
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_GT(bar->value(), 0);
    SettingToggleItem* first = languageRows().constFirst();
    // A row counts as in view only when its whole rectangle, mapped into viewport coordinates,
    // lies inside the viewport. A row that shows only in part counts as out of view.
    const auto inView = [area](const QWidget* row) {
        return area->viewport()->rect().contains(
            QRect(row->mapTo(area->viewport(), QPoint()), row->size()));
    };
    ASSERT_FALSE(inView(first));

    find(QStringLiteral("back"))->setFocus(Qt::TabFocusReason);
    // The key goes to the window handle, so Qt's own focus chain moves the focus, as it would for
    // a user.
    QTest::keyClick(_window->layers.windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(inView(first));
}

TEST_F(LanguageAndProtocolTest, TheProtocolEntriesArriveAfterTheirDelayWithAutoChosen) {
    openSettings();
    routes().push(QStringLiteral("/protocol"));
    // The entries are not there at once, just after the push; waitUntil polls until all three have
    // arrived.
    EXPECT_TRUE(cells().empty());
    ASSERT_TRUE(waitUntil([this] { return cells().size() == 3; }));
    // Type 0 is the Auto entry, and it is chosen before any tap.
    EXPECT_EQ(chosenProtocol(), 0);
    const auto textOf = [this](int cell, const char* name) {
        return cells()[cell]->findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    EXPECT_EQ(textOf(0, "title"), QStringLiteral("Auto"));
    EXPECT_EQ(textOf(0, "subTitle"), QStringLiteral("( Current: UDP )"));
    EXPECT_EQ(textOf(1, "title"), QStringLiteral("UDP"));
    EXPECT_EQ(textOf(1, "subTitle"), QStringLiteral("( Recommended )"));
    EXPECT_EQ(textOf(2, "title"), QStringLiteral("TCP"));
    EXPECT_EQ(textOf(2, "subTitle"), QString());
}

TEST_F(LanguageAndProtocolTest, ChoosingUdpStoresTheWholeEntryAndTheListShowsIt) {
    openSettings();
    QWidget* list = currentPage();
    pushed(QStringLiteral("/protocol"));
    ASSERT_TRUE(waitUntil([this] { return cells().size() == 3; }));
    tap(cells()[1]);

    // The stored value is compared as the whole entry, so desc and subTitle must match exactly as
    // well.
    const Json udp{{"type", 1},
                   {"title", "UDP"},
                   {"desc", "Simple and fast,maybe unstable under certain network conditions"},
                   {"subTitle", "( Recommended )"}};
    EXPECT_EQ(nodes().protocol(), udp);
    EXPECT_EQ(GlobalData::appData().protocol, udp);
    EXPECT_TRUE(GlobalData::hasPendingSave());
    EXPECT_EQ(chosenProtocol(), 1);
    EXPECT_EQ(routes().currentRouteName(), QStringLiteral("/protocol"));
    EXPECT_EQ(list->findChild<SettingDetailItem*>(QStringLiteral("protocol"))->value(),
              QStringLiteral("UDP"));
}

// The stored choice keeps the title it was chosen with; the row speaks today's language.
TEST_F(LanguageAndProtocolTest, AutoChosenInAnotherLanguageIsNamedInTodays) {
    useLanguage("de");
    openSettings();
    QWidget* list = currentPage();
    pushed(QStringLiteral("/protocol"));
    ASSERT_TRUE(waitUntil([this] { return cells().size() == 3; }));
    tap(cells()[0]);
    const QString germanAuto = texts().autoText();
    auto* row = list->findChild<SettingDetailItem*>(QStringLiteral("protocol"));
    EXPECT_EQ(row->value(), germanAuto);
    useLanguage("en");
    EXPECT_EQ(row->value(), QStringLiteral("Auto"));
    EXPECT_EQ(nodes().protocol().at("title"), germanAuto.toStdString());
}

}  // namespace
}  // namespace language_protocol_test_
}  // namespace tolvex
