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

}  // namespace

Result<CoreFolder> CoreFolder::open(const std::filesystem::path& dir, uid_t owner) {
    const bool absolute = dir.is_absolute();
    UniqueFd at(::open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid()) {
        return system_error("cannot open core folder " + dir.string());
    }
    std::filesystem::path walked = absolute ? dir.root_path() : std::filesystem::path();
    for (const std::filesystem::path& part : dir.relative_path()) {
        if (part.empty() || part == ".") {
            continue;  // a trailing "/" or a "./"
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
