#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <sys/types.h>

namespace tolvex::helper {

// The lines that refused peers leave on standard error, at most one a second, so that a flood
// of connections from a user who may not use the helper cannot flood the log: what comes
// within a second of the last line is counted, and the count is written once the second is
// over. Used by the accepting thread alone.
class RefusalLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds interval{1};

    // The line for a refused peer (`uid` none when the system could not tell who it was), or
    // none when the refusal is only counted.
    std::optional<std::string> refused(std::optional<uid_t> uid, Clock::time_point now);

    // The count of the refusals left out, once it is due.
    std::optional<std::string> left_out(Clock::time_point now);

    // When that count is due; none while nothing was left out.
    std::optional<Clock::time_point> left_out_due() const;

private:
    bool may_write(Clock::time_point now) const;

    std::optional<Clock::time_point> _last_line;
    std::size_t _left_out = 0;
};

}  // namespace tolvex::helper
