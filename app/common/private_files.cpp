#include "common/private_files.h"

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

namespace tolvex {

bool ensurePrivateDir(const QString& path) {
    namespace fs = std::filesystem;
    if (path.isEmpty()) {
        return false;
    }
    const fs::path target = fs::path(path.toStdString()).lexically_normal();
    fs::path current;
    for (const fs::path& part : target) {
        current /= part;
        if (part.empty() || part == current.root_path()) {
            continue;
        }
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    std::error_code ec;
    return fs::is_directory(target, ec);
}

}  // namespace tolvex
