#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>

#include <sys/types.h>

#include "error.h"

namespace tolvex::helper {

// The three C exports of the proxy core library.
using ClashStartFn = char* (*)(const char* config, const char* log_path, const char* work_dir,
                               std::int32_t flag);
using ClashFreeStringFn = void (*)(char* text);
using ClashShutdownFn = std::int32_t (*)();

// The proxy core library "libclash_ffi.dylib", opened on first use and never unloaded. A failed
// load is not remembered, so a library installed later is found by the next start.
class CoreLibrary {
public:
    static constexpr const char* file_name = "libclash_ffi.dylib";

    // `dir` empty: the folder of the running executable. `owner`: who besides root may own the
    // library and the folders above it.
    CoreLibrary(std::filesystem::path dir, uid_t owner) : _dir(std::move(dir)), _owner(owner) {}
    CoreLibrary(const CoreLibrary&) = delete;
    CoreLibrary& operator=(const CoreLibrary&) = delete;

    // The loader's handle of the library.
    Result<void*> handle();

    // An export looked up by name when it is needed; the error names the symbol.
    template <typename Fn>
    Result<Fn> symbol(const char* name) {
        Result<void*> found = lookup(name);
        if (!found.ok()) {
            return found.error();
        }
        return reinterpret_cast<Fn>(found.value());
    }

private:
    Result<void*> lookup(const char* name);
    Result<std::filesystem::path> library_path() const;
    // The path to load, without links, once the library and its folders pass the trust check.
    Result<std::filesystem::path> trusted_path(const std::filesystem::path& path) const;

    const std::filesystem::path _dir;
    const uid_t _owner;
    std::mutex _mutex;
    void* _handle = nullptr;
};

}  // namespace tolvex::helper
