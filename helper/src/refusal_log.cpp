/*
 * Rate limits refusal lines: refused() and left_out() share the time of the last line written, and
 * a nonzero left-out count always follows a written line, so left_out_due() can read that time.
 */
#include "refusal_log.h"

#include <utility>

namespace tolvex::helper {

bool RefusalLog::may_write(Clock::time_point now) const {
    return !_last_line || now - *_last_line >= interval;
}

std::optional<std::string> RefusalLog::refused(std::optional<uid_t> uid, Clock::time_point now) {
    // Refusals already left out are told first, in their own line.
    if (_left_out > 0 || !may_write(now)) {
        // Once anything is counted, later refusals join the count even after the second has
        // passed, until left_out() writes it.
        ++_left_out;
        return std::nullopt;
    }
    _last_line = now;
    return "client refused: uid " + (uid ? std::to_string(*uid) : std::string("unknown")) +
           " may not use the helper";
}

std::optional<std::string> RefusalLog::left_out(Clock::time_point now) {
    if (_left_out == 0 || !may_write(now)) {
        return std::nullopt;
    }
    _last_line = now;
    return "client refused: " + std::to_string(std::exchange(_left_out, 0)) +
           " more, left out of this log";
}

std::optional<RefusalLog::Clock::time_point> RefusalLog::left_out_due() const {
    if (_left_out == 0) {
        return std::nullopt;
    }
    return *_last_line + interval;
}

}  // namespace tolvex::helper
