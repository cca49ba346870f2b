#include "core_folder.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "trust.h"

namespace tolvex::helper {
namespace {

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Error untrusted(const std::filesystem::path& path, const std::string& why, uid_t owner) {
    return Error{"core folder not trusted: " + path.string() + " " + why +
                 "; the core's folders must be reached without links and belong to " +
                 trusted_owners(owner) + ", writable by no one else"};
}

// Whoever may write a folder on the way to a core folder could, once the daemon has checked
// what lies below it, put a link in its place and steer the files that the core (which is
// handed paths) makes as root. A sticky folder (such as /tmp) may be open to all: there nobody
// but an entry's owner may rename or remove it.
Status check_on_the_way(int fd, const std::filesystem::path& path, uid_t owner) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return system_error("cannot read folder " + path.string());
    }
    const bool sticky = (st.st_mode & S_ISVTX) != 0 && (st.st_uid == 0 || st.st_uid == owner);
    if (std::optional<std::string> why = untrusted_because(st, owner); why && !sticky) {
        return Error{"core folder not trusted: " + path.string() + " " + *why +
                     "; every folder on the way to the core's folders must belong to " +
                     trusted_owners(owner) +
                     " and be writable by no one else, unless it has the sticky bit"};
    }
    return std::nullopt;
}

}  // namespace

Result<CoreFolder> CoreFolder::open(const std::filesystem::path& given, uid_t owner) {
    // Always walked from "/", so that the folders above a relative path are checked too; with
    // no link followed on the way, ".." means what it says.
    std::error_code failed;
    const std::filesystem::path dir = std::filesystem::absolute(given, failed).lexically_normal();
    if (failed) {
        return Error{"cannot open core folder " + given.string() + ": " + failed.message()};
    }
    UniqueFd at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid()) {
        return system_error("cannot open core folder " + dir.string());
    }
    std::filesystem::path walked = dir.root_path();
    for (const std::filesystem::path& part : dir.relative_path()) {
        if (part.empty()) {
            continue;  // a trailing "/"
        }
        // Nothing is made in a folder, nor looked at below it, before it passed.
        if (Status refused = check_on_the_way(at.get(), walked, owner)) {
            return *refused;
        }
        walked /= part;
        Result<UniqueFd> next = step(at.get(), part.string(), walked, owner);
        if (!next.ok()) {
            return next.error();
        }
        at = std::move(next).value();
    }
    return checked(std::move(at), dir, owner);
}

Result<CoreFolder> CoreFolder::open_sub(const std::string& name, uid_t owner) const {
    const std::filesystem::path path = _path / name;
    Result<UniqueFd> opened = step(_fd.get(), name, path, owner);
    if (!opened.ok()) {
        return opened.error();
    }
    return checked(std::move(opened).value(), path, owner);
}

Result<UniqueFd> CoreFolder::step(int parent, const std::string& name,
                                  const std::filesystem::path& path, uid_t owner) {
    UniqueFd fd(::openat(parent, name.c_str(), folder_flags));
    if (!fd.valid() && errno == ENOENT) {
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
            return system_error("cannot make core folder " + path.string());
        }
        fd = UniqueFd(::openat(parent, name.c_str(), folder_flags));
    }
    if (!fd.valid()) {
        if (errno == ELOOP || errno == ENOTDIR) {
            return untrusted(path, "is a link or not a folder", owner);
        }
        return system_error("cannot open core folder " + path.string());
    }
    return fd;
}

Result<CoreFolder> CoreFolder::checked(UniqueFd fd, std::filesystem::path path, uid_t owner) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return system_error("cannot read core folder " + path.string());
    }
    if (std::optional<std::string> why = untrusted_because(st, owner)) {
        return untrusted(path, *why, owner);
    }
    return CoreFolder(std::move(fd), std::move(path));
}

}  // namespace tolvex::helper
