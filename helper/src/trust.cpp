/*
 * Judges ownership before mode: a file of uid 501 with mode 0644 passes for owner 501, but with
 * mode 0664 it fails as group-writable.
 */
#include "trust.h"

namespace tolvex::helper {

std::optional<std::string> untrusted_because(const struct stat& st, uid_t owner) {
    if (st.st_uid != 0 && st.st_uid != owner) {
        return "belongs to uid " + std::to_string(st.st_uid);
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "is writable by group or others";
    }
    return std::nullopt;
}

std::string trusted_owners(uid_t owner) {
    return owner == 0 ? "root" : "root or uid " + std::to_string(owner);
}

}  // namespace tolvex::helper
