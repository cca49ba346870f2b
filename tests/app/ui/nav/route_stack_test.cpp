/*
 * Tests RouteStack, which builds pages from a table of route names and factories, keeps the
 * initial route's page at the bottom and pushes and pops pages above it. The fixture registers
 * three routes: a plain label at "/", a page with a running timer, and a label whose text comes
 * from the push arguments. Cases cover an unknown name throwing and leaving the stack as it was, a
 * pop deleting its page and with it the page's timer, arguments reaching each page built, and the
 * side a push slides in from following the layout direction.
 */
#include "ui/nav/route_stack.h"

#include <memory>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tolvex {
namespace route_stack_test_ {
namespace {

// A page whose timer counts its ticks into a counter that outlives it.
class TickingPage : public QLabel {
public:
    // ticks is shared with the fixture and captured by the lambda, so the count outlives the page;
    // the timer is the page's child and is deleted with it.
    explicit TickingPage(std::shared_ptr<int> ticks) {
        auto* timer = new QTimer(this);
        // A 5 ms interval lets the two ticks the pop test waits for arrive quickly.
        timer->setInterval(5);
        connect(timer, &QTimer::timeout, this, [ticks] { ++*ticks; });
        timer->start();
    }
};

class RouteStackTest : public ::testing::Test {
protected:
    RouteStackTest()
        : stack({{QStringLiteral("/"), [](const QVariantMap&) { return new QLabel; }},
                 {QStringLiteral("/ticking"),
                  [this](const QVariantMap&) { return new TickingPage(ticks); }},
                 {QStringLiteral("/sign"),
                  [](const QVariantMap& arguments) {
                      // A missing "type" gives an invalid QVariant, whose string is empty, so a
                      // push without arguments builds an empty label.
                      return new QLabel(arguments.value(QStringLiteral("type")).toString());
                  }}},
                QStringLiteral("/")) {
        stack.resize(400, 300);
        stack.show();
    }

    std::shared_ptr<int> ticks = std::make_shared<int>(0);
    RouteStack stack;
};

TEST_F(RouteStackTest, AnUnknownNameFailsWithItsNameAndChangesNothing) {
    try {
        // The exception's message names the route that was asked for.
        stack.push(QStringLiteral("/nowhere"));
        FAIL() << "pushing an unknown route succeeded";
    } catch (const InvalidRouteException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid route: /nowhere"));
    }
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.currentRouteName(), QStringLiteral("/"));
}

TEST(RouteStackConstruction, AnUnknownInitialRouteFails) {
    // An empty table cannot hold the initial route "/", so construction throws.
    EXPECT_THROW(RouteStack({}, QStringLiteral("/")), InvalidRouteException);
}

TEST_F(RouteStackTest, PopDeletesThePageAndStopsItsTimer) {
    QPointer<QWidget> page = stack.push(QStringLiteral("/ticking"));
    // Two ticks show the timer is running before the pop.
    ASSERT_TRUE(test::waitUntil([&] { return *ticks >= 2; }));

    EXPECT_TRUE(stack.pop());
    // The popped page is deleted later, so posted deletions run before the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    const int ticksAtPop = *ticks;
    QTest::qWait(50);  // that the timer stays still only a time can show
    EXPECT_EQ(*ticks, ticksAtPop);
    EXPECT_EQ(stack.currentRouteName(), QStringLiteral("/"));
}

TEST_F(RouteStackTest, TheFirstPageIsNeverPopped) {
    EXPECT_FALSE(stack.canPop());
    EXPECT_FALSE(stack.pop());
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(RouteStackTest, EachPushHandsItsArgumentsToThePageItBuilds) {
    auto* registration = qobject_cast<QLabel*>(
        stack.push(QStringLiteral("/sign"), {{QStringLiteral("type"), QStringLiteral("reg")}}));
    auto* signIn = qobject_cast<QLabel*>(
        stack.push(QStringLiteral("/sign"), {{QStringLiteral("type"), QStringLiteral("login")}}));
    ASSERT_NE(registration, nullptr);
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(registration->text(), QStringLiteral("reg"));
    EXPECT_EQ(signIn->text(), QStringLiteral("login"));
}

TEST_F(RouteStackTest, APushedPageSlidesInFromTheTrailingEdge) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        stack.setLayoutDirection(direction);
        QWidget* below = stack.currentWidget();
        QWidget* page = stack.push(QStringLiteral("/sign"));
        // Left to right, the new page starts right of the origin (x > 0); right to left, it starts
        // left of it (x < 0); either way it ends at (0,0).
        const int start = page->x();
        EXPECT_TRUE(direction == Qt::LeftToRight ? start > 0 : start < 0) << start;
        // The page below stays visible while the new one slides and is hidden only once the slide
        // ends.
        EXPECT_TRUE(below->isVisible());
        ASSERT_TRUE(test::waitUntil([&] { return page->pos() == QPoint(0, 0); }));
        EXPECT_TRUE(test::waitUntil([&] { return !below->isVisible(); }));
    }
}

}  // namespace
}  // namespace route_stack_test_
}  // namespace tolvex
