#include "common/event_bus.h"

#include <exception>
#include <map>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>

#include "common/app_logger.h"
#include "common/error_text.h"

namespace tolvex {

struct EventBus::State {
    struct Listener {
        std::optional<std::type_index> type;
        std::shared_ptr<const AnyListener> call;
    };
    // By subscription id, which grows: listeners hear an event in the order they subscribed.
    std::map<quint64, Listener> listeners;
    quint64 nextId = 1;
};

namespace {

void deliver(const EventBus::AnyListener& listener, const std::any& event) {
    // A listener's failure must not reach the event loop or keep the others from hearing.
    try {
        listener(event);
    } catch (...) {
        AppLogger::error(QStringLiteral("event listener failed"),
                         errorText(std::current_exception()));
    }
}

}  // namespace

EventBus::Subscription::Subscription(std::weak_ptr<State> state, quint64 id)
    : _state(std::move(state)), _id(id) {}

EventBus::Subscription::Subscription(Subscription&& other) noexcept
    : _state(std::move(other._state)), _id(std::exchange(other._id, 0)) {}

EventBus::Subscription& EventBus::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        cancel();
        _state = std::move(other._state);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

EventBus::Subscription::~Subscription() {
    cancel();
}

void EventBus::Subscription::cancel() {
    if (const auto state = _state.lock()) {
        state->listeners.erase(_id);
    }
    _state.reset();
    _id = 0;
}

EventBus::EventBus() : _state(std::make_shared<State>()) {}

EventBus::~EventBus() = default;

EventBus::Subscription EventBus::_subscribe(std::optional<std::type_index> type,
                                            AnyListener listener) {
    const quint64 id = _state->nextId++;
    _state->listeners.emplace(
        id, State::Listener{type, std::make_shared<const AnyListener>(std::move(listener))});
    return Subscription(_state, id);
}

void EventBus::_fire(std::any event) {
    // Who hears the event is settled now; delivery comes later.
    std::vector<quint64> audience;
    const std::type_index type(event.type());
    for (const auto& [id, listener] : _state->listeners) {
        if (!listener.type || *listener.type == type) {
            audience.push_back(id);
        }
    }
    if (audience.empty()) {
        return;
    }
    // One queued call per event keeps firing order: the loop runs posted calls in turn.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weakState = std::weak_ptr<State>(_state), audience = std::move(audience),
         event = std::move(event)] {
            for (const quint64 id : audience) {
                const auto state = weakState.lock();
                if (!state) {
                    return;
                }
                const auto it = state->listeners.find(id);
                if (it == state->listeners.end()) {
                    continue;
                }
                // Held for the call: the listener may cancel its own subscription.
                const auto call = it->second.call;
                deliver(*call, event);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace tolvex
