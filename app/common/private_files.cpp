#include "common/private_files.h"

#include <cerrno>
#include <cstring>
#include <deque>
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
// As many links as the system follows on one way before it gives up.
constexpr int kMostLinks = 40;

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString shown(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

PrivatePath notServing(int error, QString refusal = {}) {
    return {.ok = false, .tightened = false, .error = error, .refusal = std::move(refusal)};
}

// Why a folder or a link on the way, or the file at its end, is not this user's own.
QString foreignBecause(const std::string& path, const struct stat& st) {
    const uid_t self = ::geteuid();
    if (st.st_uid != self && st.st_uid != 0) {
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(shown(path)).arg(st.st_uid);
    }
    if (S_ISDIR(st.st_mode) && st.st_uid != self && (st.st_mode & 022) != 0 &&
        (st.st_mode & S_ISVTX) == 0) {
        return QStringLiteral("%1 belongs to root and other users may change what is in it")
            .arg(shown(path));
    }
    return {};
}

// One component still to walk, and whether it is the last of the way asked for (not of a
// link's target).
struct Step {
    std::string name;
    bool lastAsked = false;
};

std::deque<Step> stepsOf(const std::string& path, bool lastAsked) {
    std::deque<Step> steps;
    for (const std::filesystem::path& part : std::filesystem::path(path)) {
        const std::string name = part.string();
        if (!name.empty() && name != "/") {
            steps.push_back({name});
        }
    }
    if (lastAsked && !steps.empty()) {
        steps.back().lastAsked = true;
    }
    return steps;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    return std::filesystem::absolute(path, ec).string();
}

// Where a walk of a way of folders came, and what it met.
struct Way {
    // The folder reached, with every link on the way resolved; empty when the walk failed, or
    // stopped at a folder that does not exist yet (then `missing`).
    std::string resolved;
    bool missing = false;
    // The last folder asked for is a link (to a folder of the user's own).
    bool lastIsLink = false;
    // The walk made the last folder.
    bool madeLast = false;
    PrivatePath failure;
};

// Walks the way to the folder `path` from "/", following links of the user's own, and checks
// every folder and link on it before anything is made in or below it; `make` makes the missing
// folders 0700, else the walk stops at the first that is missing.
Way walkOwnWay(const std::string& path, bool make) {
    Way way;
    std::deque<Step> steps = stepsOf(absolute(path), true);
    std::string resolved = "/";
    struct stat st {};
    if (::lstat("/", &st) != 0) {
        way.failure = notServing(errno);
        return way;
    }
    if (QString why = foreignBecause("/", st); !why.isEmpty()) {
        way.failure = notServing(EPERM, why);
        return way;
    }
    int links = 0;
    while (!steps.empty()) {
        const Step step = steps.front();
        steps.pop_front();
        if (step.name == ".") {
            continue;
        }
        if (step.name == "..") {
            resolved = std::filesystem::path(resolved).parent_path().string();
            continue;
        }
        const std::string next = joined(resolved, step.name);
        bool made = false;
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                way.failure = notServing(errno);
                return way;
            }
            if (!make) {
                way.missing = true;
                return way;
            }
            made = ::mkdir(next.c_str(), 0700) == 0;
            if (!made && errno != EEXIST) {
                way.failure = notServing(errno);
                return way;
            }
            // Made, or someone was first: what stands there now is what counts.
            if (::lstat(next.c_str(), &st) != 0) {
                way.failure = notServing(errno);
                return way;
            }
        }
        if (QString why = foreignBecause(next, st); !why.isEmpty()) {
            way.failure = notServing(EPERM, why);
            return way;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMostLinks) {
                way.failure = notServing(ELOOP);
                return way;
            }
            std::error_code ec;
            const std::filesystem::path target = std::filesystem::read_symlink(next, ec);
            if (ec) {
                way.failure = notServing(ec.value());
                return way;
            }
            if (target.is_absolute()) {
                resolved = "/";
            }
            std::deque<Step> targetSteps = stepsOf(target.string(), false);
            if (step.lastAsked) {
                way.lastIsLink = true;
                if (!targetSteps.empty()) {
                    targetSteps.back().lastAsked = true;
                }
            }
            steps.insert(steps.begin(), targetSteps.begin(), targetSteps.end());
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            way.failure = notServing(ENOTDIR);
            return way;
        }
        resolved = next;
        way.madeLast = made && steps.empty();
    }
    way.resolved = resolved;
    return way;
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

// The checks of a file at its place, before anything of it changes: a regular file of the
// user's own, with one name unless `manyNames`.
PrivatePath checkOpenFile(int fd, const std::string& path, bool manyNames) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return notServing(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return notServing(EINVAL);
    }
    if (st.st_uid != ::geteuid()) {
        return notServing(EPERM, foreignBecause(path, st));
    }
    if (!manyNames && st.st_nlink > 1) {
        return notServing(EMLINK, QStringLiteral("%1 has %2 names (hard links); what is written "
                                                 "would show under the others")
                                      .arg(shown(path))
                                      .arg(st.st_nlink));
    }
    return {.ok = true};
}

PrivateFile openChecked(const std::string& path, int flags, bool manyNames) {
    const std::string folder = std::filesystem::path(absolute(path)).parent_path().string();
    if (const Way way = walkOwnWay(folder, false); !way.failure.refusal.isEmpty()) {
        return {.fd = -1, .path = way.failure};
    }
    // Non-blocking, so that a FIFO planted at the path fails instead of waiting for a reader;
    // emptied only once the file has passed.
    const int fd = ::open(path.c_str(),
                          (flags & ~O_TRUNC) | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {.fd = -1, .path = notServing(errno)};
    }
    PrivatePath checked = checkOpenFile(fd, path, manyNames);
    if (checked) {
        checked = tightenOpen(fd, 0600);
    }
    if (checked && (flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) {
        checked = notServing(errno);
    }
    if (checked && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        checked = notServing(errno);
    }
    if (!checked) {
        ::close(fd);
        return {.fd = -1, .path = checked};
    }
    return {.fd = fd, .path = checked};
}

}  // namespace

QString PrivatePath::why() const {
    return refusal.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : refusal;
}

PrivatePath ensurePrivateDir(const QString& path) {
    if (path.isEmpty()) {
        return notServing(ENOENT);
    }
    const Way way = walkOwnWay(nativePath(path).toStdString(), true);
    if (way.resolved.empty()) {
        return way.failure;
    }
    // A folder the user has put elsewhere through a link serves as it is; its mode is the
    // user's business.
    if (way.madeLast || way.lastIsLink) {
        return {.ok = true};
    }
    const int fd = ::open(way.resolved.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return notServing(errno);
    }
    const PrivatePath result = tightenOpen(fd, 0700);
    ::close(fd);
    return result;
}

QString ownWayRefusal(const QString& path) {
    return walkOwnWay(nativePath(path).toStdString(), false).failure.refusal;
}

PrivateFile openPrivateFile(const QString& path, int flags) {
    return openChecked(nativePath(path).toStdString(), flags, false);
}

PreparedFile preparePrivateFile(const QString& path) {
    std::string current = absolute(nativePath(path).toStdString());
    bool throughLink = false;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        // Followed only where it is the user's own, and leads to a place of theirs.
        if (QString why = foreignBecause(current, st); !why.isEmpty()) {
            return {.path = notServing(EPERM, why)};
        }
        if (links >= kMostLinks) {
            return {.path = notServing(ELOOP)};
        }
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec) {
            return {.path = notServing(ec.value())};
        }
        current = target.is_absolute() ? target.string()
                                       : (std::filesystem::path(current).parent_path() / target).string();
        throughLink = true;
    }
    // The folder of what is written by name, with its links resolved, so that the file is
    // opened without following any.
    const std::filesystem::path file(current);
    const Way way = walkOwnWay(file.parent_path().string(), false);
    if (way.resolved.empty()) {
        return {.path = way.missing ? notServing(ENOENT) : way.failure};
    }
    const std::string target = joined(way.resolved, file.filename().string());
    // A file of the user's own under more than one name shows nothing to anyone else: its
    // mode is the same under every name.
    const PrivateFile opened = openChecked(target, O_RDONLY, true);
    if (opened.fd >= 0) {
        ::close(opened.fd);
    }
    return {.path = opened.path, .target = shown(target), .throughLink = throughLink};
}

namespace {

[[noreturn]] void failWrite(const QString& path, const PrivatePath& why) {
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + why.why().toStdString());
}

[[noreturn]] void failWrite(const QString& path, int error) {
    failWrite(path, notServing(error));
}

}  // namespace

void writePrivateFile(const QString& path, const QByteArray& bytes) {
    PrivateFile file = openPrivateFile(path, O_WRONLY | O_TRUNC);
    if (file.fd < 0 && file.path.error == EMLINK) {
        // The user's own file under another name as well: this one gets a file of its own,
        // and the other keeps what it held.
        if (::unlink(nativePath(path).constData()) != 0) {
            failWrite(path, errno);
        }
        file = openPrivateFile(path, O_WRONLY | O_TRUNC);
    }
    if (file.fd < 0) {
        failWrite(path, file.path);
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
