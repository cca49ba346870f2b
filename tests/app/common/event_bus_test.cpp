/*
 * Checks EventBus delivery. fire() only queues an event, and deliverPending spins the Qt event
 * loop so the queued deliveries happen. Listeners are chosen when an event is fired, so a listener
 * that subscribes later hears nothing, and one that is cancelled or destroyed before delivery
 * hears nothing either. on<T> listeners hear only their own type, while onAll listeners hear every
 * event as std::any, in firing order. A cancel made during delivery takes effect at once, a
 * listener added during delivery waits for the next event, and a listener that throws does not
 * stop later deliveries.
 */
#include "common/event_bus.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "bean/app_update.h"
#include "bean/menu_close.h"
#include "bean/user_update.h"
#include "common/global_data.h"

namespace tolvex {
namespace {

// A test-only event type whose number shows which fire a listener heard.
struct Numbered {
    int n;
};

void deliverPending() {
    QCoreApplication::processEvents();
}

TEST(EventBusTest, DeliveryComesLaterAndOnlyToThoseSubscribedWhenFired) {
    EventBus& bus = GlobalData::eventBus();
    // This test uses the shared bus. This AppUpdate is fired before any listener exists, so it is
    // lost.
    bus.fire(AppUpdate{});
    int early = 0;
    auto earlySub = bus.on<UserUpdate>([&](const UserUpdate&) { ++early; });
    bus.fire(UserUpdate{});
    EXPECT_EQ(early, 0) << "never inside the firing call";

    int late = 0;
    auto lateSub = bus.on<UserUpdate>([&](const UserUpdate&) { ++late; });
    int appUpdates = 0;
    auto appSub = bus.on<AppUpdate>([&](const AppUpdate&) { ++appUpdates; });
    deliverPending();
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 0) << "subscribed after the fire";
    EXPECT_EQ(appUpdates, 0) << "fired while nobody listened: lost";
}

TEST(EventBusTest, ListenersHearTheirTypeOnlyInFiringOrder) {
    EventBus bus;
    std::vector<std::string> heard;
    auto users = bus.on<UserUpdate>([&](const UserUpdate&) { heard.push_back("user"); });
    auto menus = bus.on<MenuClose>([&](const MenuClose&) { heard.push_back("menu"); });
    auto numbers = bus.on<Numbered>(
        [&](const Numbered& e) { heard.push_back("number " + std::to_string(e.n)); });
    // onAll receives each event as std::any, and the typeid check tells the Numbered events apart
    // from the rest.
    auto all = bus.onAll([&](const std::any& e) {
        heard.push_back(e.type() == typeid(Numbered) ? "all number" : "all other");
    });

    bus.fire(MenuClose{});
    bus.fire(Numbered{1});
    bus.fire(UserUpdate{});
    bus.fire(Numbered{2});
    bus.fire(std::string("not an app event"));
    deliverPending();
    // For each event, the listener for its type runs before the onAll listener. The std::string
    // event reaches onAll only, because nothing subscribed to that type.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"menu", "all other", "number 1", "all number", "user",
                                        "all other", "number 2", "all number", "all other"}));
}

TEST(EventBusTest, CancelledListenersHearNothingMoreEvenOfEarlierFires) {
    EventBus bus;
    int cancelled = 0;
    int dropped = 0;
    int kept = 0;
    auto cancelledSub = bus.on<MenuClose>([&](const MenuClose&) { ++cancelled; });
    // Held through a unique_ptr so the test can destroy the Subscription before delivery.
    // Destroying it cancels it just as cancel() does.
    auto droppedSub = std::make_unique<EventBus::Subscription>(
        bus.on<MenuClose>([&](const MenuClose&) { ++dropped; }));
    // A default-constructed Subscription that is assigned later holds the listener just like one
    // initialised directly.
    EventBus::Subscription keptSub;
    keptSub = bus.on<MenuClose>([&](const MenuClose&) { ++kept; });

    bus.fire(MenuClose{});
    cancelledSub.cancel();
    droppedSub.reset();
    deliverPending();
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(kept, 1);
}

TEST(EventBusTest, ListenerChangesDuringDeliveryAndFailuresStayContained) {
    EventBus bus;
    std::vector<int> heard;
    EventBus::Subscription second;
    EventBus::Subscription joiner;
    auto first = bus.on<Numbered>([&](const Numbered& e) {
        heard.push_back(e.n * 10 + 1);
        second.cancel();
        if (e.n == 1) {
            // Joins now: hears the next event, not this one.
            joiner = bus.on<Numbered>([&](const Numbered& j) { heard.push_back(j.n * 10 + 3); });
        }
        throw std::runtime_error("listener bug");
    });
    second = bus.on<Numbered>([&](const Numbered& e) { heard.push_back(e.n * 10 + 2); });
    bus.fire(Numbered{1});
    deliverPending();
    bus.fire(Numbered{2});
    deliverPending();
    // Trace: event 1 gives 11, cancels second before it runs so there is no 12, and adds joiner.
    // Event 2 gives 21 and joiner's 23. Each throw is absorbed, because deliverPending returns
    // normally.
    EXPECT_EQ(heard, (std::vector<int>{11, 21, 23}));
}

}  // namespace
}  // namespace tolvex
