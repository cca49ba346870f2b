/*
 * Checks that UpdateDialog::showUpdate puts one dialog on the window's navigator and hands back a
 * holder whose show() and dismiss() tasks answer whether they changed anything. The fixture builds
 * every dialog with the same title, image and confirm text, and counts confirms. The tests cover
 * repeated and late calls, the close mark (absent when forced), the confirm action, dialogs popped
 * by others and plain-text rendering. A second fixture lays the dialog out in English and Arabic,
 * checks its geometry and saves a picture.
 */
#include "utils/update_dialog/update_dialog.h"

#include <iostream>
#include <memory>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include "generated/l10n.h"
#include "support/test_support.h"
#include "support/ui/screenshot.h"
#include "support/ui/window_fixture.h"
#include "ui/nav/root_navigator.h"
#include "ui/nav/window_shell.h"

namespace tolvex {
namespace update_dialog_test_ {
namespace {

class UpdateDialogTest : public ::testing::Test {
protected:
    // Each press of confirm adds one to `confirms`, so a test can tell whether the action ran.
    std::shared_ptr<UpdateDialog> showUpdate(
        bool forced, QString content = QStringLiteral("Faster connections.")) {
        return UpdateDialog::showUpdate(&window.navigator(), QStringLiteral("New version v2.1.0"),
                                        std::move(content),
                                        QStringLiteral(":/assets/images/update_bg_app_top.png"),
                                        forced, QStringLiteral("Update"), [this] { ++confirms; });
    }

    // Searches the window's layers by object name and gives nullptr when nothing matches, which
    // the tests use to tell that the close mark is absent.
    QWidget* find(const char* name) const {
        return window.layers.findChild<QWidget*>(QString::fromLatin1(name));
    }

    int dialogs() { return window.navigator().dialogCount(); }

    test::WindowFixture window;
    int confirms = 0;
};

// The holder's dialog is already up, so a second show answers false and pushes nothing.
TEST_F(UpdateDialogTest, ASecondShowAnswersFalseAndAddsNoDialog) {
    auto holder = showUpdate(false);
    ASSERT_EQ(dialogs(), 1);
    EXPECT_FALSE(test::runTask(holder->show()));
    EXPECT_EQ(dialogs(), 1);
}

// The first dismiss closes the dialog; the second finds none of its own, answers false and leaves
// `other` on top.
TEST_F(UpdateDialogTest, DismissWhileClosedAnswersFalseAndPopsNothing) {
    auto holder = showUpdate(false);
    EXPECT_TRUE(test::runTask(holder->dismiss()));
    ModalOverlay* other = window.navigator().showModal(new QLabel(QStringLiteral("other")), {});

    EXPECT_FALSE(test::runTask(holder->dismiss()));
    EXPECT_EQ(window.navigator().topDialog(), other);
    // Once closed, the holder may show its dialog again.
    EXPECT_TRUE(test::runTask(holder->show()));
    EXPECT_EQ(dialogs(), 2);
}

TEST_F(UpdateDialogTest, OnlyTheCloseMarkClosesItAndAForcedDialogHasNone) {
    // Escape and a click at (5, 5) must leave the dialog up in both cases; only the close mark,
    // when present, closes it.
    for (const bool forced : {true, false}) {
        SCOPED_TRACE(forced);
        auto holder = showUpdate(forced);
        window.pressEscape();
        window.clickAt({5, 5});
        EXPECT_EQ(dialogs(), 1);

        QWidget* close = find("updateClose");
        EXPECT_EQ(close != nullptr, !forced);
        if (close != nullptr) {
            EXPECT_EQ(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name),
                      QStringLiteral("Close"));
            window.clickAt(window.centreOf(close));
            EXPECT_EQ(dialogs(), 0);
            EXPECT_FALSE(holder->isShowing());
            EXPECT_FALSE(test::runTask(holder->dismiss()));
        }
        // A forced dialog is still up here and is popped by hand. Flushing deferred deletes
        // removes the old widgets, so that the next round's find() cannot return the previous
        // dialog's close mark.
        window.navigator().popIfCan();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(UpdateDialogTest, TheConfirmButtonRunsTheUpdateActionWhichMayCloseTheDialog) {
    // The holder is declared first so that the action can capture it by reference and dismiss its
    // own dialog from inside the confirm click.
    std::shared_ptr<UpdateDialog> holder;
    holder = UpdateDialog::showUpdate(&window.navigator(), QStringLiteral("New version v2.1.0"),
                                      QString(), QString(), false, QStringLiteral("Update"),
                                      [&holder] { holder->dismiss(); });
    window.clickAt(window.centreOf(find("updateConfirm")));
    EXPECT_EQ(dialogs(), 0);

    // The confirm click of this forced dialog runs the action once but leaves the dialog up.
    auto forced = showUpdate(true);
    window.clickAt(window.centreOf(find("updateConfirm")));
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(dialogs(), 1);
}

// Dismiss removes the holder's own dialog even though it is not the top one, and leaves `above` in
// place.
TEST_F(UpdateDialogTest, DismissClosesItsOwnDialogWhenAnotherLiesAbove) {
    auto holder = showUpdate(true);
    ModalOverlay* above = window.navigator().showModal(new QLabel(QStringLiteral("reward")), {});

    EXPECT_TRUE(test::runTask(holder->dismiss()));
    EXPECT_EQ(dialogs(), 1);
    EXPECT_EQ(window.navigator().topDialog(), above);
}

// The navigator pops the dialog without the holder; isShowing() still follows, and a new show
// succeeds.
TEST_F(UpdateDialogTest, ADialogPoppedByTheNavigationNoLongerCountsAsShowing) {
    auto holder = showUpdate(true);
    window.navigator().popIfCan();
    EXPECT_FALSE(holder->isShowing());
    EXPECT_TRUE(test::runTask(holder->show()));
}

// The returned holder is dropped at once, yet the close mark still removes the dialog.
TEST_F(UpdateDialogTest, TheCloseMarkWorksAfterTheOwnerDroppedTheHolder) {
    showUpdate(false);
    window.clickAt(window.centreOf(find("updateClose")));
    EXPECT_EQ(dialogs(), 0);
}

// Tags and an image reference must reach the label as literal text, so both labels render plain
// text.
TEST_F(UpdateDialogTest, BackendTextWithMarkupShowsAsTyped) {
    const QString notes = QStringLiteral("<b>Fixes</b><br><img src=\"https://x.example/a.png\">");
    showUpdate(false, notes);
    auto* content = qobject_cast<QLabel*>(find("updateContent"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->text(), notes);
    EXPECT_EQ(content->textFormat(), Qt::PlainText);
    EXPECT_EQ(qobject_cast<QLabel*>(find("updateTitle"))->textFormat(), Qt::PlainText);
}

// Without a navigator a holder still comes back, but nothing shows and every call answers false.
TEST_F(UpdateDialogTest, NoDialogWithoutANavigator) {
    auto holder =
        UpdateDialog::showUpdate(nullptr, QString(), QString(), QString(), false, QString(), {});
    EXPECT_FALSE(holder->isShowing());
    EXPECT_FALSE(test::runTask(holder->show()));
    EXPECT_FALSE(test::runTask(holder->dismiss()));
}

// The dialog in the window as the user meets it, in a left-to-right and a right-to-left
// language, forced and not. Each picture is checked for clipped or overlapping parts, then
// written to the build folder to be looked at.
class UpdateDialogScreenshots : public UpdateDialogTest {
protected:
    // Applies the locale first, so that the title and confirm text come from the language being
    // shown. processEvents lets the layout settle before anything is measured.
    void showIn(const char* language, bool forced, const QString& notes) {
        shell.applyLocale(AppLocale(QString::fromLatin1(language)));
        const S texts = S::of(&window.scope);
        holder = shell.showUpdate(
            {.title = texts.newVersionAvailable() + QStringLiteral(" v2.1.0"),
             .content = notes,
             .headerImage = QStringLiteral(":/assets/images/update_bg_app_top.png"),
             .forced = forced,
             .confirmText = texts.update(),
             .onConfirm = {}});
        QCoreApplication::processEvents();
    }

    // The dialog must fit in the window at 250 wide, and each label must be at least as tall as
    // its text needs at its width. The confirm button must be at least its hinted width and sit
    // below the content. The 30x30 close mark must sit below the confirm button.
    void expectNothingCutOffOrOverlapping() {
        QWidget* dialog = find("updateDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(window.layers.rect().contains(
            QRect(dialog->mapTo(&window.layers, QPoint(0, 0)), dialog->size())));
        EXPECT_EQ(dialog->width(), 250);
        for (const char* name : {"updateTitle", "updateContent"}) {
            auto* label = qobject_cast<QLabel*>(find(name));
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
        }
        QWidget* confirm = find("updateConfirm");
        EXPECT_GE(confirm->width(), confirm->sizeHint().width());
        const int contentBottom = find("updateContent")->geometry().bottom();
        EXPECT_LT(contentBottom, confirm->geometry().top());
        if (QWidget* close = find("updateClose")) {
            EXPECT_GT(close->mapTo(dialog, QPoint(0, 0)).y(),
                      confirm->mapTo(dialog, QPoint(0, confirm->height())).y());
            EXPECT_EQ(close->size(), QSize(30, 30));
        }
    }

    // Prints where the picture went, so it can be found in the test output.
    void save(const char* name) {
        std::cout
            << "screenshot: "
            << test::saveScreenshot(&window.layers, QString::fromLatin1(name), 2).toStdString()
            << '\n';
    }

    WindowShell shell{window.layers, window.scope};
    std::shared_ptr<UpdatePrompt> holder;
};

// Three lines of notes split by newlines, so that the content label wraps over several lines.
const QString kEnglishNotes = QStringLiteral(
    "Faster connections on busy networks.\nNew servers in Asia.\nFixes for the sign-in page.");
const QString kArabicNotes = QStringLiteral(
    "اتصالات أسرع على الشبكات المزدحمة.\nخوادم جديدة في آسيا.\nإصلاحات لصفحة تسجيل الدخول.");

TEST_F(UpdateDialogScreenshots, EnglishNotForced) {
    showIn("en", false, kEnglishNotes);
    expectNothingCutOffOrOverlapping();
    save("update_dialog_en");
}

TEST_F(UpdateDialogScreenshots, EnglishForced) {
    showIn("en", true, kEnglishNotes);
    expectNothingCutOffOrOverlapping();
    save("update_dialog_en_forced");
}

TEST_F(UpdateDialogScreenshots, ArabicNotForced) {
    showIn("ar", false, kArabicNotes);
    // The Arabic locale must turn the dialog right-to-left before its geometry is checked.
    EXPECT_EQ(find("updateDialog")->layoutDirection(), Qt::RightToLeft);
    expectNothingCutOffOrOverlapping();
    save("update_dialog_ar");
}

TEST_F(UpdateDialogScreenshots, ArabicForced) {
    showIn("ar", true, kArabicNotes);
    expectNothingCutOffOrOverlapping();
    save("update_dialog_ar_forced");
}

}  // namespace
}  // namespace update_dialog_test_
}  // namespace tolvex
