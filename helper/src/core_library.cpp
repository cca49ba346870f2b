#include "core_library.h"

#include <string>

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace tolvex::helper {
namespace {

Result<std::filesystem::path> current_exe() {
#if defined(__APPLE__)
    char buf[PATH_MAX];
    uint32_t size = sizeof buf;
    if (_NSGetExecutablePath(buf, &size) != 0) {
        return Error{"current_exe"};
    }
    return std::filesystem::path(buf);
#else
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
        return Error{"current_exe"};
    }
    return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n)));
#endif
}

bool owned_and_closed(const struct stat& st, uid_t owner) {
    return st.st_uid == owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

Result<std::filesystem::path> CoreLibrary::library_path() const {
    std::filesystem::path dir = _dir;
    if (dir.empty()) {
        Result<std::filesystem::path> exe = current_exe();
        if (!exe.ok()) {
            return exe.error();
        }
        if (!exe.value().has_parent_path()) {
            return Error{"invalid exe path"};
        }
        dir = exe.value().parent_path();
    }
    return dir / file_name;
}

// A root process must not load code that anyone but the owner could have put there: the file
// itself (not a link to elsewhere) and its folder belong to the owner and are closed to writes
// by group and others.
Status CoreLibrary::check_trusted(const std::filesystem::path& path) const {
    struct stat file {};
    struct stat folder {};
    if (lstat(path.c_str(), &file) != 0) {
        return Error{"core library not found: " + path.string()};
    }
    const std::filesystem::path dir = path.parent_path();
    if (!S_ISREG(file.st_mode) || !owned_and_closed(file, _owner) ||
        stat(dir.c_str(), &folder) != 0 || !owned_and_closed(folder, _owner)) {
        return Error{"core library not trusted: " + path.string() +
                     " and its folder must belong to uid " + std::to_string(_owner) +
                     " and must not be writable by group or others"};
    }
    return std::nullopt;
}

Result<void*> CoreLibrary::handle() {
    std::lock_guard lock(_mutex);
    if (_handle != nullptr) {
        return _handle;
    }
    Result<std::filesystem::path> path = library_path();
    if (!path.ok()) {
        return path.error();
    }
    if (Status s = check_trusted(path.value())) {
        return *s;
    }
    void* opened = dlopen(path.value().c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (opened == nullptr) {
        return Error{"load " + path.value().string()};
    }
    _handle = opened;
    return _handle;
}

Result<void*> CoreLibrary::lookup(const char* name) {
    Result<void*> lib = handle();
    if (!lib.ok()) {
        return lib.error();
    }
    void* found = dlsym(lib.value(), name);
    if (found == nullptr) {
        return Error{std::string(name) + " symbol"};
    }
    return found;
}

}  // namespace tolvex::helper
