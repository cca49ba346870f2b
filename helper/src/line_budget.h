#pragma once

#include <cstddef>
#include <mutex>

namespace tolvex::helper {

// The bytes that all request lines being read may hold together, so that many clients sending
// long lines at once cannot drive the daemon's memory up without bound. Each connection holds
// a lease on it for as long as it holds its line: while the line is read and handled.
class LineBudget {
public:
    explicit LineBudget(std::size_t bytes) : _left(bytes) {}
    LineBudget(const LineBudget&) = delete;
    LineBudget& operator=(const LineBudget&) = delete;

    class Lease {
    public:
        explicit Lease(LineBudget& budget) : _budget(&budget) {}
        ~Lease() { release(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // Takes what it lacks for `bytes` in all; false, with nothing taken, when the budget has
        // not that much left.
        bool grow_to(std::size_t bytes);
        std::size_t bytes() const { return _bytes; }

    private:
        void release();

        LineBudget* _budget;
        std::size_t _bytes = 0;
    };

private:
    bool take(std::size_t bytes);
    void give_back(std::size_t bytes);

    std::mutex _mutex;
    std::size_t _left;
};

}  // namespace tolvex::helper
