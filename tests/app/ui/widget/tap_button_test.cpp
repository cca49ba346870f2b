#include "ui/widget/tap_button.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/ui/screenshot.h"
#include "ui/style/button_looks.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/my_btn.h"
#include "ui/widget/tappable_lines.h"
#include "ui/widget/toggle_switch.h"
#include "ui/widgets/progress_button.h"

namespace tolvex {
namespace tap_button_test_ {
namespace {

// A shown window with a field and a pill button below it; keys and clicks go through the window,
// as a user's do.
class TapButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(field);
        column->addWidget(pill);
        window.resize(300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::OtherFocusReason);
    }

    void clickPill() {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          pill->mapTo(&window, pill->rect().center()));
    }
    void press(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }
    // How the pill looks right now, shadow and all.
    QImage look() { return pill->grab().toImage(); }

    QWidget window;
    QLineEdit* field = new QLineEdit;
    QAbstractButton* pill = buildCycleBtn(QStringLiteral("Confirm"), [this] { ++taps; });
    int taps = 0;
};

TEST_F(TapButtonTest, AClickTakesNeitherTheFocusNorLeavesARing) {
    const QImage plain = look();
    clickPill();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(QApplication::focusWidget(), field) << "typing goes on where it was";
    EXPECT_EQ(look(), plain);
}

TEST_F(TapButtonTest, TabShowsTheRingUntilAClickAndSpacePressesIt) {
    const QImage plain = look();
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), pill);
    EXPECT_NE(look(), plain) << "the keyboard's focus is visible";
    press(Qt::Key_Space);
    EXPECT_EQ(taps, 1);

    clickPill();
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(look(), plain) << "no ring after a click";
    // A key brings it back: the user is on the keyboard again.
    press(Qt::Key_Space);
    EXPECT_EQ(taps, 3);
    EXPECT_NE(look(), plain);
}

// Space on a button that opens another page hides the button, and Qt hands the focus on to the
// next one as if Tab had been pressed, before the new page takes it. The keyboard never moved
// there: when the focus comes back to that button (a dialog closing gives it back), it shows no
// ring until the keyboard moves again.
TEST_F(TapButtonTest, TheFocusHandedOnFromAButtonThatWentShowsNoRing) {
    auto* pages = new QStackedWidget;
    QAbstractButton* open =
        buildCycleBtn(QStringLiteral("Open"), [pages] { pages->setCurrentIndex(1); });
    auto* first = new QWidget;
    (new QVBoxLayout(first))->addWidget(open);
    pages->addWidget(first);
    pages->addWidget(new QWidget);
    QAbstractButton* after = buildCycleBtn(QStringLiteral("Menu"), [] {});
    window.layout()->addWidget(pages);
    window.layout()->addWidget(after);
    QCoreApplication::processEvents();
    const QImage plain = after->grab().toImage();

    open->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_EQ(pages->currentIndex(), 1);
    after->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(after->grab().toImage(), plain);

    press(Qt::Key_Backtab);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), after);
    EXPECT_NE(after->grab().toImage(), plain) << "tabbed here";
}

// A press of the mouse anywhere ends the keyboard's mode: the ring goes from the control that
// keeps the focus, a button or a list, although the press landed on neither (a place that
// takes no focus, as the sidebar's rows and the lists' lines are).
TEST_F(TapButtonTest, APressAnywhereEndsTheRingOfTheControlThatKeepsTheFocus) {
    auto* lines = new TapListView;
    auto* model = new QStringListModel({QStringLiteral("one"), QStringLiteral("two")}, lines);
    lines->setModel(model);
    window.layout()->addWidget(lines);
    QCoreApplication::processEvents();
    const QImage plain = look();
    const QPoint ground(1, 1);  // in the window's margin: no widget there takes a press
    ASSERT_EQ(window.childAt(ground), nullptr);
    const auto pressGround = [&] {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, ground);
    };

    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), pill);
    ASSERT_NE(look(), plain);
    pressGround();
    EXPECT_EQ(QApplication::focusWidget(), pill) << "the press took no focus";
    EXPECT_EQ(look(), plain) << "no ring once the mouse is used";
    // A key brings it back.
    press(Qt::Key_Space);
    EXPECT_NE(look(), plain);

    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), lines);
    ASSERT_TRUE(lines->focusRingShown());
    pressGround();
    EXPECT_EQ(QApplication::focusWidget(), lines);
    EXPECT_FALSE(lines->focusRingShown());
}

// A screen reader's select action on a line taps it and selects nothing, while the keyboard's
// current line and its ring stay where they were, so the next arrow key goes on from there.
TEST_F(TapButtonTest, AScreenReadersSelectOnALineKeepsTheCurrentLine) {
    auto* lines = new TapListView;
    auto* model = new QStringListModel(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
        lines);
    lines->setModel(model);
    window.layout()->addWidget(lines);
    std::vector<int> tapped;
    QObject::connect(lines, &TapListView::lineTapped,
                     [&tapped](const QModelIndex& line) { tapped.push_back(line.row()); });
    QCoreApplication::processEvents();
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), lines);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(lines->currentIndex().row(), 2);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(lines);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* line = list->child(i);
        if (line->text(QAccessible::Name) == u"a") {
            line->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        }
    }
    EXPECT_EQ(tapped, std::vector<int>{0});
    EXPECT_TRUE(lines->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(lines->currentIndex().row(), 2);
    EXPECT_TRUE(lines->focusRingShown());
    press(Qt::Key_Down);
    EXPECT_EQ(lines->currentIndex().row(), 3);
}

// WCAG's contrast of two colours: 1 for the same, 21 for black on white.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ring of a filled button is seen on every look and on every ground: one of its lines stands
// out against the ground around the button, one against the button's fill. In the text's
// colour it was a white line on a white page beside a green button.
TEST(FilledButtonRing, ItStandsOutAgainstTheGroundAndTheFillOfEveryLook) {
    const ButtonSize size{.height = 44, .textSize = 15, .fixed = true};
    struct Look {
        const char* name;
        std::function<TapButton*()> make;
    };
    const auto progress = [](QRgb fill) {
        return [fill] {
            return new ProgressButton(
                {.labels = {{ButtonState::idle, QStringLiteral("Start Connect")}},
                 .labelStyle = MyTextStyle::medium(colors::kOnFill, 16),
                 .colors = {{ButtonState::idle, fill}},
                 .narrowWidth = 200,
                 .fullWidth = 240,
                 .radius = 30,
                 .height = 53,
                 .spinnerSize = 35,
                 .narrowStates = {},
                 .duration = std::chrono::milliseconds(1)},
                ButtonState::idle);
        };
    };
    const auto filled = [](ButtonLook look) {
        return [look] { return new FilledButton(QStringLiteral("Confirm"), look); };
    };
    const Look kinds[] = {
        {"action", filled(looks::action(size))},
        {"accent", filled(looks::accent(size))},
        {"quiet", filled(looks::quiet(size, colors::kAccent))},
        {"premium", filled(looks::premium(size))},
        {"dialog pill", filled(looks::dialogPill())},
        {"inactive pill", filled(looks::dialogPill(colors::kInactive))},
        {"update", filled(looks::update())},
        {"connect", progress(colors::kAccent)},
        {"stop", progress(colors::kStop)},
    };
    const QRgb grounds[] = {colors::kSurface, colors::kHomeGround, colors::kFieldFill,
                            colors::kSideBar};
    for (const QRgb ground : grounds) {
        for (const Look& kind : kinds) {
            SCOPED_TRACE(testing::Message()
                         << kind.name << " on " << QColor::fromRgba(ground).name().toStdString());
            QWidget page;
            page.setAutoFillBackground(true);
            QPalette palette = page.palette();
            palette.setColor(QPalette::Window, QColor::fromRgba(ground));
            page.setPalette(palette);
            auto* column = new QVBoxLayout(&page);
            column->setContentsMargins(10, 10, 10, 10);
            auto* field = new QLineEdit;
            column->addWidget(field);
            TapButton* button = kind.make();
            column->addWidget(button);
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
            field->setFocus(Qt::OtherFocusReason);
            // Along the middle of the top edge, where the edge is straight: outside the button,
            // the ring's outer and inner lines, and what the fill is there without a ring.
            const QPoint top = button->mapTo(&page, QPoint(button->width() / 2, 0));
            const QImage plain = page.grab().toImage();
            QTest::keyClick(page.windowHandle(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), button);
            const QImage ringed = page.grab().toImage();
            const QColor around = ringed.pixelColor(top + QPoint(0, -2));
            const QColor fill = plain.pixelColor(top + QPoint(0, 5));
            const QColor lines[] = {ringed.pixelColor(top), ringed.pixelColor(top + QPoint(0, 2))};
            const auto best = [&lines](const QColor& against) {
                return std::max(contrast(lines[0], against), contrast(lines[1], against));
            };
            EXPECT_GE(best(around), 3.0) << "against the ground";
            EXPECT_GE(best(fill), 3.0) << "against the fill";
            if (ground == colors::kSurface) {
                test::saveScreenshot(&page, QStringLiteral("focus_ring_") +
                                                QString::fromLatin1(kind.name).replace(u' ', u'_'));
            }
        }
    }
}

// A row that shows its owner's value: a label inside, the mark set by the owner alone.
class OwnedMark : public TapButton {
public:
    OwnedMark() {
        setCheckedByOwner();
        setAccessibleRole(QAccessible::RadioButton);
        setAccessibleName(QStringLiteral("UDP"));
        new QLabel(QStringLiteral("UDP"), this);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// What a screen reader is told of each kind, and what its action does: a click, as the pointer's,
// which the owner hears and decides on. Qt's own check box action would flip the mark without a
// click, past the controller that decides it.
TEST(TapButtonAccessibility, ItIsOneNamedControlWhoseActionIsAClick) {
    struct Case {
        const char* kind;
        std::function<TapButton*()> make;
        QAccessible::Role role;
        QString name;
        QString action;
        bool checkedAfter;
    };
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    for (const Case& c : {
             Case{"button",
                  [] { return new FilledButton(QStringLiteral("Confirm"), looks::dialogPill()); },
                  QAccessible::Button, QStringLiteral("Confirm"), press, false},
             Case{"switch", [] { return new ToggleSwitch; }, QAccessible::CheckBox, QString(),
                  toggle, true},
             Case{"owned mark", [] { return new OwnedMark; }, QAccessible::RadioButton,
                  QStringLiteral("UDP"), toggle, false},
         }) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<TapButton> control(c.make());
        int clicks = 0;
        QObject::connect(control.get(), &QAbstractButton::clicked, [&clicks] { ++clicks; });
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control.get());
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->role(), c.role);
        EXPECT_EQ(spoken->text(QAccessible::Name), c.name);
        EXPECT_EQ(spoken->childCount(), 0) << "what it draws inside is part of it";
        QAccessibleActionInterface* actions = spoken->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(c.action));
        actions->doAction(c.action);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(control->isChecked(), c.checkedAfter);
        EXPECT_EQ(spoken->state().checked, c.checkedAfter);

        control->setEnabled(false);
        actions->doAction(c.action);
        EXPECT_EQ(clicks, 1) << "a disabled control does nothing";
        EXPECT_FALSE(actions->actionNames().contains(c.action));
    }
}

}  // namespace
}  // namespace tap_button_test_
}  // namespace tolvex
