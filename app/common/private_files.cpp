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
namespace {

constexpr mode_t kOthersBits = 077;

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

PrivatePath notServing(int error) {
    return {.ok = false, .tightened = false, .error = error};
}

// Brings the open file or folder to `mode` when its group or others have any access.
PrivatePath tightenOpen(int fd, mode_t mode) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return notServing(errno);
    }
    if ((st.st_mode & kOthersBits) == 0) {
        return {.ok = true};
    }
    if (::fchmod(fd, mode) != 0) {
        return notServing(errno);
    }
    return {.ok = true, .tightened = true};
}

PrivatePath tightenDir(const std::filesystem::path& dir) {
    // A folder the user has put elsewhere through a link serves as before; its mode is the
    // user's business.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        return std::filesystem::is_directory(dir, ec) ? PrivatePath{.ok = true}
                                                      : notServing(ENOTDIR);
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return notServing(errno);
    }
    const PrivatePath result = tightenOpen(fd, 0700);
    ::close(fd);
    return result;
}

}  // namespace

PrivatePath ensurePrivateDir(const QString& path) {
    namespace fs = std::filesystem;
    if (path.isEmpty()) {
        return notServing(ENOENT);
    }
    const fs::path target = fs::path(path.toStdString()).lexically_normal();
    fs::path current;
    bool createdLast = false;
    for (const fs::path& part : target) {
        current /= part;
        if (part.empty() || part == current.root_path()) {
            continue;
        }
        createdLast = ::mkdir(current.c_str(), 0700) == 0;
        if (!createdLast && errno != EEXIST) {
            return notServing(errno);
        }
    }
    if (createdLast) {
        return {.ok = true};
    }
    // A path that ends in "/" names its last folder as well.
    fs::path last = target;
    if (!last.has_filename() && last.has_parent_path()) {
        last = last.parent_path();
    }
    return tightenDir(last);
}

PrivateFile openPrivateFile(const QString& path, int flags) {
    // Non-blocking, so that a FIFO planted at the path fails instead of waiting for a reader.
    const int fd = ::open(nativePath(path).constData(),
                          flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {.fd = -1, .path = notServing(errno)};
    }
    struct stat st {};
    const int status = ::fstat(fd, &st);
    PrivatePath mode = status != 0            ? notServing(errno)
                       : !S_ISREG(st.st_mode) ? notServing(EINVAL)
                                              : tightenOpen(fd, 0600);
    if (mode && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        mode = notServing(errno);
    }
    if (!mode) {
        ::close(fd);
        return {.fd = -1, .path = mode};
    }
    return {.fd = fd, .path = mode};
}

PreparedFile preparePrivateFile(const QString& path) {
    const QByteArray native = nativePath(path);
    struct stat st {};
    bool replacedLink = false;
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (::unlink(native.constData()) != 0) {
            return {.path = notServing(errno)};
        }
        replacedLink = true;
    }
    const PrivateFile file = openPrivateFile(path, O_RDONLY);
    if (file.fd >= 0) {
        ::close(file.fd);
    }
    return {.path = file.path, .replacedLink = replacedLink};
}

namespace {

[[noreturn]] void failWrite(const QString& path, int error) {
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + std::strerror(error));
}

}  // namespace

void writePrivateFile(const QString& path, const QByteArray& bytes) {
    const PrivateFile file = openPrivateFile(path, O_WRONLY | O_TRUNC);
    if (file.fd < 0) {
        failWrite(path, file.path.error);
    }
    if (!writeAll(file.fd, bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
        const int error = errno;
        ::close(file.fd);
        failWrite(path, error);
    }
    if (::close(file.fd) != 0) {
        failWrite(path, errno);
    }
}

QString tightenedNotice(const QString& path) {
    return QStringLiteral("%1 was open to other users; it is the owner's alone now").arg(path);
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
