#pragma once

#include <coroutine>
#include <deque>

#include <QObject>

namespace tolvex {

// A first-come-first-served lock for coroutines on one event loop. A coroutine that finds it
// taken is suspended, not blocked, so the loop keeps running; whoever releases the lock hands
// it straight to the longest waiter, which resumes on a later turn of the loop rather than
// inside the releasing coroutine's frame.
//
//     const AsyncMutex::Lock lock = co_await _mutex.lock();
//
// Not for use across threads. Waiters that are still queued when the mutex is destroyed are
// never resumed, so destroy it only while it is free.
class AsyncMutex {
public:
    class [[nodiscard]] Lock {
    public:
        Lock(Lock&& other) noexcept;
        Lock& operator=(Lock&&) = delete;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock();

    private:
        friend class AsyncMutex;
        explicit Lock(AsyncMutex* owner) : _owner(owner) {}
        AsyncMutex* _owner;
    };

    class Awaiter {
    public:
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Lock await_resume() noexcept { return Lock(_owner); }

    private:
        friend class AsyncMutex;
        explicit Awaiter(AsyncMutex* owner) : _owner(owner) {}
        AsyncMutex* _owner;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    Awaiter lock() { return Awaiter(this); }
    bool isLocked() const { return _locked; }

private:
    void _release();

    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
    // Context of the queued resumptions: they are dropped with the mutex.
    QObject _context;
};

}  // namespace tolvex
