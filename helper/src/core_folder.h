#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

#include "error.h"
#include "unique_fd.h"

namespace tolvex::helper {

// One of the core's own folders (the daemon's folder, the working directory, its log folder),
// held open so that what the daemon makes in it lands in the folder that was checked. The way
// to it is walked from "/" without following a link, and missing folders are made (mode 0755).
// Every folder on the way is checked before anything is made in it or opened below it: it must
// belong to root or the trusted owner and be closed to writes by group and others, unless it is
// sticky. The folder itself must pass the same check, sticky or not.
class CoreFolder {
public:
    static Result<CoreFolder> open(const std::filesystem::path& dir, uid_t owner);

    // The folder `name` inside this one, made and checked the same way.
    Result<CoreFolder> open_sub(const std::string& name, uid_t owner) const;

    int fd() const { return _fd.get(); }
    const std::filesystem::path& path() const { return _path; }

private:
    CoreFolder(UniqueFd fd, std::filesystem::path path)
        : _fd(std::move(fd)), _path(std::move(path)) {}

    // The folder `name` in the open folder `parent`, made when it is missing; `path` names it.
    static Result<UniqueFd> step(int parent, const std::string& name,
                                 const std::filesystem::path& path, uid_t owner);
    static Result<CoreFolder> checked(UniqueFd fd, std::filesystem::path path, uid_t owner);

    UniqueFd _fd;
    std::filesystem::path _path;
};

}  // namespace tolvex::helper
