#include <stdexcept>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "bean/menu_close.h"
#include "common/global_data.h"
#include "support/test_support.h"
#include "support/ui/screenshot.h"
#include "ui/widget/sidebar_with_animation.h"

namespace tolvex {
namespace sidebar_test_ {
namespace {

using test::waitUntil;

QString spokenName(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

std::vector<SideBarItem> entries(int badged = -1) {
    std::vector<SideBarItem> items;
    for (const char* name : {"home", "account", "share", "message", "settings"}) {
        const QString icon = QStringLiteral(":/assets/images/ui/%1").arg(QLatin1String(name));
        items.push_back({icon + QStringLiteral("_filled.svg"),
                         icon + QStringLiteral("_outlined.svg"), QString::fromLatin1(name),
                         static_cast<int>(items.size()) == badged});
    }
    return items;
}

// The sidebar over a shown window's content, as the main page holds it; taps are recorded.
class SideBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(500, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    bool settledAt(int width) {
        return waitUntil([&] { return sideBar->width() == width; });
    }
    void click(QWidget* widget) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(&window, widget->rect().center()));
    }

    QWidget window;
    std::vector<int> taps;
    SideBarAnimated* sideBar = new SideBarAnimated(
        entries(), 0, [this](int index) { taps.push_back(index); }, &window);
};

TEST(SideBarItems, AnEmptyListIsRefused) {
    try {
        SideBarAnimated sideBar({}, 0, {}, nullptr);
        FAIL() << "an empty sidebar was made";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Side bar Items Can't be empty");
    }
}

// A screen reader names the button by what a press does.
TEST_F(SideBarTest, ItsButtonExpandsAndCollapsesItWithTheLabels) {
    sideBar->setToggleNames(QStringLiteral("Expand"), QStringLiteral("Collapse"));
    EXPECT_EQ(sideBar->width(), SideBarAnimated::kCollapsedWidth);
    EXPECT_EQ(sideBar->height(), window.height());
    EXPECT_TRUE(sideBar->minimized());
    EXPECT_FALSE(sideBar->row(0)->labelShown());
    EXPECT_EQ(spokenName(sideBar->expandButton()), QStringLiteral("Expand"));

    click(sideBar->expandButton());
    // Under way, neither width yet.
    EXPECT_TRUE(waitUntil([&] {
        return sideBar->width() > SideBarAnimated::kCollapsedWidth &&
               sideBar->width() < SideBarAnimated::kExpandedWidth;
    }));
    ASSERT_TRUE(settledAt(SideBarAnimated::kExpandedWidth));
    EXPECT_TRUE(sideBar->expanded());
    EXPECT_TRUE(sideBar->row(4)->labelShown());
    EXPECT_TRUE(sideBar->highlight()->labelShown());
    EXPECT_EQ(spokenName(sideBar->expandButton()), QStringLiteral("Collapse"));
    test::saveScreenshot(&window, QStringLiteral("sidebar_expanded"));

    click(sideBar->expandButton());
    ASSERT_TRUE(settledAt(SideBarAnimated::kCollapsedWidth));
    EXPECT_FALSE(sideBar->row(4)->labelShown());
    EXPECT_EQ(spokenName(sideBar->expandButton()), QStringLiteral("Expand"));
    EXPECT_TRUE(taps.empty());
}

TEST_F(SideBarTest, ATapCollapsesTheSideBarAndTellsItsUser) {
    click(sideBar->expandButton());
    ASSERT_TRUE(settledAt(SideBarAnimated::kExpandedWidth));

    click(sideBar->row(2));
    EXPECT_EQ(taps, std::vector<int>{2});
    EXPECT_TRUE(sideBar->minimized());
    ASSERT_TRUE(settledAt(SideBarAnimated::kCollapsedWidth));

    // The selection is the user's to move: until it does, the tapped entry is no selected tab.
    const auto selected = [this](int row) {
        return QAccessible::queryAccessibleInterface(sideBar->row(row))->state().selected;
    };
    EXPECT_FALSE(selected(2));
    EXPECT_TRUE(selected(0));

    // The selected row lies under the highlight, which lets the click through.
    click(sideBar->row(0));
    EXPECT_EQ(taps, (std::vector<int>{2, 0}));
}

TEST_F(SideBarTest, MenuCloseCollapsesIt) {
    click(sideBar->expandButton());
    ASSERT_TRUE(settledAt(SideBarAnimated::kExpandedWidth));
    GlobalData::eventBus().fire(MenuClose{});
    ASSERT_TRUE(settledAt(SideBarAnimated::kCollapsedWidth));
    EXPECT_TRUE(taps.empty());
}

TEST_F(SideBarTest, TheHighlightSlidesToTheSelectedEntryOneRowAndGapAStep) {
    const int top = sideBar->highlight()->y();
    EXPECT_EQ(sideBar->highlight()->geometry(), sideBar->row(0)->geometry());

    sideBar->setItems(entries(), 3);
    const int step = SideBarAnimated::kItemHeight + SideBarAnimated::kItemGap;
    ASSERT_TRUE(waitUntil([&] { return sideBar->highlight()->y() == top + 3 * step; }));
    EXPECT_EQ(sideBar->highlight()->geometry(), sideBar->row(3)->geometry());
    EXPECT_EQ(sideBar->highlight()->item().iconSelected,
              QStringLiteral(":/assets/images/ui/message_filled.svg"));

    // A fraction moves the box part of the way; the entry is the whole part.
    sideBar->setItems(entries(), 1.5);
    ASSERT_TRUE(waitUntil([&] { return sideBar->highlight()->y() == top + step * 3 / 2; }));
    EXPECT_EQ(sideBar->highlight()->item().text, QStringLiteral("account"));
}

TEST_F(SideBarTest, ABadgeShowsOnTheRowsThatAskForIt) {
    EXPECT_FALSE(sideBar->row(3)->hasBadge());
    sideBar->setItems(entries(3), 0);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(sideBar->row(row)->hasBadge(), row == 3) << row;
    }
    EXPECT_THROW(sideBar->setItems({entries().front()}, 0), std::invalid_argument);
}

// Whether white (the highlight's label) is drawn anywhere in `area` of `image`.
bool whiteIn(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() > 220 && colour.green() > 220 && colour.blue() > 220) {
                return true;
            }
        }
    }
    return false;
}

// The arrow keeps the focus when an entry is clicked (a click takes none), and its ring stood on
// every page the mouse went to after: the mouse ends the keyboard's ring.
TEST_F(SideBarTest, AClickOnAnEntryEndsTheRingOfTheArrowThatKeepsTheFocus) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAbstractButton* arrow = sideBar->expandButton();
    // Tabbed onto, from wherever the window put the focus at first.
    for (int step = 0; step == 0 || (step < 10 && QApplication::focusWidget() != arrow); ++step) {
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), arrow);
    // The ring is white on the sidebar's slate, along the arrow's top edge.
    const auto ringed = [&] {
        const QRect edge(arrow->mapTo(&window, QPoint(arrow->width() / 4, 0)),
                         QSize(arrow->width() / 2, 2));
        return whiteIn(window.grab().toImage(), edge);
    };
    ASSERT_TRUE(ringed());

    click(sideBar->row(2));
    EXPECT_EQ(taps, std::vector<int>{2});
    EXPECT_EQ(QApplication::focusWidget(), arrow);
    EXPECT_FALSE(ringed());
}

TEST_F(SideBarTest, RightToLeftPutsItOnTheRightEdgeWithItsLabelsBesideTheIcons) {
    // As the app switches to Arabic: the whole application's direction.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(sideBar->geometry().right(), window.width() - 1);
    click(sideBar->expandButton());
    ASSERT_TRUE(settledAt(SideBarAnimated::kExpandedWidth));
    EXPECT_EQ(sideBar->geometry().right(), window.width() - 1);
    // The icon column keeps to the right edge too, and the label follows it leftwards.
    EXPECT_EQ(sideBar->row(0)->geometry().right(), sideBar->width() - 1 - 12);
    // The text's band, clear of the rounded corners, where the grab shows the window's ground.
    const QImage highlight = sideBar->highlight()->grab().toImage();
    const int iconStart = highlight.width() - 18 - 24;
    const int top = highlight.height() / 3;
    const int band = highlight.height() / 3;
    EXPECT_TRUE(whiteIn(highlight, QRect(iconStart - 12 - 30, top, 30, band)));
    EXPECT_FALSE(whiteIn(highlight, QRect(12, top, 60, band)));
    test::saveScreenshot(&window, QStringLiteral("sidebar_expanded_rtl"));
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(SideBarTest, TheCollapsedPanelsArrowPointsTheWayItOpens) {
    const QImage leftToRight = sideBar->expandButton()->grab().toImage();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QImage rightToLeft = sideBar->expandButton()->grab().toImage();
    QApplication::setLayoutDirection(Qt::LeftToRight);
    ASSERT_NE(leftToRight, leftToRight.mirrored(true, false)) << "the arrow has a direction";
    EXPECT_EQ(rightToLeft, leftToRight.mirrored(true, false));
}

}  // namespace
}  // namespace sidebar_test_
}  // namespace tolvex
