#include "common/private_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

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

namespace {

[[noreturn]] void failWrite(const QString& path, int error) {
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + std::strerror(error));
}

}  // namespace

void writePrivateFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        failWrite(path, errno);
    }
    // The mode given to open() only holds for a file it creates.
    if (::fchmod(fd, 0600) != 0 ||
        !writeAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
        const int error = errno;
        ::close(fd);
        failWrite(path, error);
    }
    if (::close(fd) != 0) {
        failWrite(path, errno);
    }
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace tolvex
