/*
 * Finds, checks and loads the proxy core library for a root process. handle() holds a mutex and
 * returns the loaded handle if there is one. Otherwise it builds the path from the given folder or
 * from the executable's folder, passes it through trusted_path, and dlopens the link-free result.
 * Only a successful load is stored. lookup, and through it the header's symbol template, calls
 * handle() each time, so the first lookup triggers the load.
 */
#include "core_library.h"

#include <string>

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "trust.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace tolvex::helper {
namespace {

// On Linux readlink does not add a terminating NUL, and a result that fills the whole buffer may
// be cut short, so it is treated as a failure. On macOS the call fails when the buffer is too
// small.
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

}  // namespace

// An empty folder is resolved on every call. An executable /opt/x/helper gives
// /opt/x/libclash_ffi.dylib.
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

// A root process must not load code that anyone but the trusted owners could have put there:
// the file itself (not a link to elsewhere) and every folder above it, up to "/", belong to them
// and are closed to writes by group and others. The folders are those the loader will pass
// through: the path handed to it has no link left in it.
Result<std::filesystem::path> CoreLibrary::trusted_path(const std::filesystem::path& path) const {
    // lstat, so that a link at the library's path is seen as a link rather than as the file it
    // points to.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return Error{"core library not found: " + path.string()};
    }
    const auto refuse = [this](const std::filesystem::path& what, const std::string& why) {
        return Error{"core library not trusted: " + what.string() + " " + why +
                     "; the library and every folder above it must belong to " +
                     trusted_owners(_owner) + " and be writable by no one else"};
    };
    if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
        return refuse(path, "is not a regular file");
    }
    if (std::optional<std::string> why = untrusted_because(st, _owner)) {
        return refuse(path, *why);
    }
    std::error_code failed;
    // The folder is resolved here, so the later walk and the returned path contain no links.
    const std::filesystem::path folder = std::filesystem::canonical(path.parent_path(), failed);
    if (failed) {
        return refuse(path.parent_path(), "cannot be resolved: " + failed.message());
    }
    // Each step moves to the parent folder and checks it. The walk ends at "/", the only path that
    // is its own parent.
    for (std::filesystem::path dir = folder;; dir = dir.parent_path()) {
        if (lstat(dir.c_str(), &st) != 0) {
            return refuse(dir, "cannot be read");
        }
        if (std::optional<std::string> why = untrusted_because(st, _owner)) {
            return refuse(dir, *why);
        }
        if (dir == dir.parent_path()) {
            return folder / path.filename();
        }
    }
}

// The lock keeps two threads from loading and storing at the same time. A failure returns before
// _handle is set, so the next call tries again.
Result<void*> CoreLibrary::handle() {
    std::lock_guard lock(_mutex);
    if (_handle != nullptr) {
        return _handle;
    }
    Result<std::filesystem::path> path = library_path();
    if (!path.ok()) {
        return path.error();
    }
    Result<std::filesystem::path> trusted = trusted_path(path.value());
    if (!trusted.ok()) {
        return trusted.error();
    }
    // RTLD_LOCAL keeps the library's exports out of the global namespace, so they are reached only
    // through dlsym on this handle.
    void* opened = dlopen(trusted.value().c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (opened == nullptr) {
        const char* why = dlerror();
        return Error{"load " + trusted.value().string() + ": " +
                     (why != nullptr ? why : "the loader gave no reason")};
    }
    _handle = opened;
    return _handle;
}

// Loads the library on first use; a symbol that dlsym cannot find is reported by name.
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
