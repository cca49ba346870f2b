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
    if (::fchmod(fd, 0600) != 0) {
        const int error = errno;
        ::close(fd);
        failWrite(path, error);
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            failWrite(path, error);
        }
        written += n;
    }
    if (::close(fd) != 0) {
        failWrite(path, errno);
    }
}

}  // namespace tolvex
