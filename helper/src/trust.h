#pragma once

#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace tolvex::helper {

// A root process trusts only what nobody but root and the trusted owner could have put in place
// or changed.

// Why the file or folder that `st` describes could have been changed by someone else; none when
// it belongs to root or `owner` and neither group nor others may write to it.
std::optional<std::string> untrusted_because(const struct stat& st, uid_t owner);

// Who may own what the daemon trusts, for messages: "root", or "root or uid N".
std::string trusted_owners(uid_t owner);

}  // namespace tolvex::helper
