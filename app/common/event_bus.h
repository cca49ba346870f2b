#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>

#include <QtGlobal>

namespace tolvex {

// An asynchronous broadcast channel of event objects of any type. A fired event goes to the
// listeners of its type (and to those of all events) that are subscribed at the moment it is
// fired, later on the app's event loop, never inside fire(); events are delivered in firing
// order. Whoever subscribes later hears nothing of it. Used on the app's loop only; delivery
// needs the QCoreApplication.
class EventBus {
    struct State;

public:
    using AnyListener = std::function<void(const std::any& event)>;

    // Cancelled when cancel() is called or the object goes away: keep it as long as the
    // listener should hear events.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

        // Nothing more reaches the listener, not even events fired before and not yet
        // delivered.
        void cancel();

    private:
        friend class EventBus;
        Subscription(std::weak_ptr<State> state, quint64 id);

        std::weak_ptr<State> _state;
        quint64 _id = 0;
    };

    EventBus();
    ~EventBus();
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    template <typename Event>
    void fire(Event event) {
        _fire(std::any(std::move(event)));
    }

    template <typename Event>
    [[nodiscard]] Subscription on(std::function<void(const Event&)> listener) {
        return _subscribe(std::type_index(typeid(Event)),
                          [listener = std::move(listener)](const std::any& event) {
                              listener(std::any_cast<const Event&>(event));
                          });
    }

    // Every event, whatever its type.
    [[nodiscard]] Subscription onAll(AnyListener listener) {
        return _subscribe(std::nullopt, std::move(listener));
    }

private:
    Subscription _subscribe(std::optional<std::type_index> type, AnyListener listener);
    void _fire(std::any event);

    std::shared_ptr<State> _state;
};

}  // namespace tolvex
