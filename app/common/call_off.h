#pragma once

#include <memory>
#include <utility>

namespace tolvex {

// What a step of work under way looks at after each wait: whether it was called off. A token
// made without a CallOff is never called off. Copies share the answer; hand it to coroutines
// by value. For the event loop's thread only.
class CallOffToken {
public:
    CallOffToken() = default;

    bool calledOff() const;

private:
    friend class CallOff;
    struct State;

    explicit CallOffToken(std::shared_ptr<const State> state) : _state(std::move(state)) {}

    std::shared_ptr<const State> _state;
};

struct CallOffToken::State {
    bool calledOff = false;
    // The work this work is part of: calling that off calls this off too.
    CallOffToken above;
};

inline bool CallOffToken::calledOff() const {
    return _state && (_state->calledOff || _state->above.calledOff());
}

// Calls off work under way. Whoever starts the work keeps it (to call it off from a stop of
// its own) and hands token() down to the steps that wait. Made from the token of the work it
// is part of, it is called off when that work is; calling it off leaves that work alone.
// Copies call off the same work.
class CallOff {
public:
    CallOff() : CallOff(CallOffToken()) {}
    explicit CallOff(CallOffToken above)
        : _state(std::make_shared<CallOffToken::State>(
              CallOffToken::State{.calledOff = false, .above = std::move(above)})) {}

    void callOff() { _state->calledOff = true; }
    bool calledOff() const { return token().calledOff(); }
    CallOffToken token() const { return CallOffToken(_state); }

    // Whether both call off the same work.
    bool operator==(const CallOff&) const = default;

private:
    std::shared_ptr<CallOffToken::State> _state;
};

}  // namespace tolvex
