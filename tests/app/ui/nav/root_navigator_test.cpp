/*
 * Tests how RootNavigator keeps modal dialogs over the window's root page. Cases cover what closes
 * a dialog (barrier taps, Esc, the dialog's own button, a pop by the program), that a dialog keeps
 * clicks and Tab from the page below, where the focus goes after a close, that closing a lower
 * dialog leaves the top one, that setRoot closes every dialog and deletes the old root, and that
 * dialogs lie below the toasts. open() wraps fresh dialogContent in showModal with the options
 * each case gives.
 */
#include "ui/nav/root_navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/ui/window_fixture.h"

namespace tolvex {
namespace root_navigator_test_ {
namespace {

// Dialog content with a button that closes its own dialog.
QWidget* dialogContent() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    content->setFixedSize(200, 120);
    auto* close = new QPushButton(QStringLiteral("Close"), content);
    close->setObjectName(QStringLiteral("close"));
    // The button finds its own overlay through ModalOverlay::of, so the content needs no pointer
    // to it; with the button as context the connection ends with it.
    QObject::connect(close, &QPushButton::clicked, close,
                     [close] { ModalOverlay::of(close)->requestClose(); });
    auto* column = new QVBoxLayout(content);
    column->addWidget(new QLabel(QStringLiteral("A dialog"), content));
    column->addWidget(close);
    return content;
}

class RootNavigatorTest : public ::testing::Test {
protected:
    ModalOverlay* open(ModalOptions options) {
        return window.navigator().showModal(dialogContent(), options);
    }

    test::WindowFixture window;
};

TEST_F(RootNavigatorTest, ABarrierTapClosesOnlyADismissibleDialog) {
    for (const bool dismissible : {true, false}) {
        SCOPED_TRACE(dismissible);
        open({.barrierDismissible = dismissible});
        window.clickAt({10, 10});
        EXPECT_EQ(window.navigator().dialogCount(), dismissible ? 0 : 1);
        // popIfCan closes a dialog the tap left open, even one that refuses pops, so each pass
        // starts with none.
        window.navigator().popIfCan();
    }
}

TEST_F(RootNavigatorTest, ATapOnTheDialogItselfNeverClosesIt) {
    ModalOverlay* dialog = open({.barrierDismissible = true});
    // The label lies inside the content, so the click lands on the dialog, not on the barrier.
    window.clickAt(window.centreOf(dialog->content()->findChild<QLabel*>()));
    EXPECT_EQ(window.navigator().dialogCount(), 1);
}

TEST_F(RootNavigatorTest, EscClosesTheTopDialogUnlessItRefusesPops) {
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses);
        open({.refusesPop = refuses});
        window.pressEscape();
        EXPECT_EQ(window.navigator().dialogCount(), refuses ? 1 : 0);
        // Clears what Esc left open, so the next pass starts with no dialog.
        window.navigator().popIfCan();
    }
}

TEST_F(RootNavigatorTest, TheDialogKeepsClicksAndTheKeyboardFromThePageBelow) {
    ModalOverlay* dialog = open({.barrierDismissible = false});
    // The barrier swallows the click without closing, and the page button's counter stays at zero.
    window.clickAt(window.centreOf(window.pageButton));
    EXPECT_EQ(window.pageClicks, 0);
    // Tab goes round the dialog and never reaches the page's button.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(window.layers.windowHandle(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // Focus on the overlay itself also counts as inside the dialog.
        EXPECT_TRUE(focused == dialog || dialog->isAncestorOf(focused)) << i;
    }
}

// A closed dialog gives the focus back to what had it. Where that has left the view meanwhile
// (a sign-out confirmed from the keyboard showed another page under the loading toast), the
// page shown in its place takes it, so Tab starts there; where something shown took the focus
// meanwhile (the field a new page asks for), it keeps it.
TEST_F(RootNavigatorTest, AClosedDialogGivesTheFocusBackToWhatIsShownInItsPlace) {
    // The stack becomes the root; its two pages stand for the page before and after a switch, with
    // the field inside the second.
    auto* stack = new QStackedWidget;
    auto* first = new QPushButton(QStringLiteral("First"));
    auto* second = new QWidget;
    auto* field = new QLineEdit(second);
    stack->addWidget(first);
    stack->addWidget(second);
    window.navigator().setRoot(stack);
    struct Case {
        const char* what;
        bool pageSwitches;
        bool fieldTakesFocus;
        QWidget* focused;
    };
    for (const Case& c : {Case{"nothing changed", false, false, first},
                          Case{"another page came", true, false, second},
                          Case{"the page that came focused its field", true, true, field}}) {
        SCOPED_TRACE(c.what);
        // Each pass restores the first page and its focus before opening, so no case inherits
        // another's state.
        stack->setCurrentWidget(first);
        first->setFocus(Qt::TabFocusReason);
        ModalOverlay* dialog = open({});
        // Opening moves the focus into the dialog, so what had it before is what a close must
        // restore.
        ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()) ||
                    QApplication::focusWidget() == dialog);
        if (c.pageSwitches) {
            stack->setCurrentWidget(second);
        }
        if (c.fieldTakesFocus) {
            field->setFocus(Qt::OtherFocusReason);
        }
        // Traced: with nothing changed the focus returns to first; once second is current, first
        // is hidden and second takes the focus; if field took it meanwhile, field keeps it.
        window.navigator().popIfCan();
        EXPECT_EQ(window.navigator().dialogCount(), 0);
        EXPECT_EQ(QApplication::focusWidget(), c.focused);
    }
}

TEST_F(RootNavigatorTest, APopByTheProgramClosesEvenADialogThatRefusesPops) {
    // Both options that block a close by the user are set, to show that a pop by the program
    // ignores them.
    QPointer<ModalOverlay> dialog = open({.barrierDismissible = false, .refusesPop = true});
    EXPECT_TRUE(window.navigator().popIfCan());
    // Nothing is left to pop, so the second call reports false.
    EXPECT_FALSE(window.navigator().popIfCan());
    // The overlay is deleted later, so posted deletions are run before the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(RootNavigatorTest, ADialogClosesItselfFromItsOwnButton) {
    ModalOverlay* dialog = open({.barrierDismissible = false});
    window.clickAt(window.centreOf(dialog->findChild<QPushButton*>(QStringLiteral("close"))));
    EXPECT_EQ(window.navigator().dialogCount(), 0);
}

TEST_F(RootNavigatorTest, ClosingALowerDialogLeavesTheTopOneOpen) {
    ModalOverlay* lower = open({});
    ModalOverlay* top = open({});
    // close reports true only while the dialog is still open; the same dialog a second time gives
    // false.
    EXPECT_TRUE(window.navigator().close(lower));
    EXPECT_FALSE(window.navigator().close(lower));
    EXPECT_EQ(window.navigator().topDialog(), top);
}

TEST_F(RootNavigatorTest, ANewRootClosesEveryDialog) {
    // This dialog refuses pops, yet setRoot closes it too.
    open({.refusesPop = true});
    open({});
    QPointer<QWidget> oldRoot = window.page;
    auto* mainPage = new QLabel(QStringLiteral("main page"));
    window.navigator().setRoot(mainPage);

    EXPECT_EQ(window.navigator().dialogCount(), 0);
    EXPECT_EQ(window.navigator().root(), mainPage);
    // The old root's deletion is deferred, so posted deletions run before the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldRoot.isNull());
    EXPECT_TRUE(mainPage->isVisible());
}

TEST_F(RootNavigatorTest, DialogsOpenBelowTheToasts) {
    // The loading toast lies above the dialog layer and so takes the click at (10,10).
    window.toasts().showLoading();
    open({});
    window.clickAt({10, 10});
    // The loading toast took the tap, so the barrier never saw it.
    EXPECT_EQ(window.navigator().dialogCount(), 1);
}

}  // namespace
}  // namespace root_navigator_test_
}  // namespace tolvex
