#pragma once

#include <optional>

#include <sys/types.h>

#include "helper_settings.h"

namespace tolvex::helper {

// The socket is open to everyone on the machine (so the app, running as the logged-in user, can
// reach it); this decides who may actually use it: root and the allowed user, which is the
// console user unless the settings name one.
class PeerCheck {
public:
    explicit PeerCheck(const HelperSettings& settings)
        : _allowed_user(settings.allowed_user), _console_device(settings.console_device) {}

    // The user on the other end of a connected Unix socket; none when the system cannot tell.
    static std::optional<uid_t> peer_uid(int fd);

    bool allows(uid_t uid) const;

private:
    std::optional<uid_t> _allowed_user;
    std::filesystem::path _console_device;
};

}  // namespace tolvex::helper
