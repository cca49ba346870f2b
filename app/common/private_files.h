#pragma once

#include <cstddef>

#include <QByteArray>
#include <QString>

namespace tolvex {

// What making a folder or a file owner-only found. True when the path now serves.
struct PrivatePath {
    bool ok = false;
    // It was open to its group or others and is owner-only now: worth a line in the log.
    bool tightened = false;
    // Why it does not serve (errno), when it does not.
    int error = 0;

    explicit operator bool() const { return ok; }
};

// Creates `path` and any missing parents. Every folder this creates is readable by its owner
// only, because the runtime folders hold account data. The last folder of the path is the
// app's own: when it exists open to others it is brought to 0700, never through a link; the
// parents above it keep their mode.
PrivatePath ensurePrivateDir(const QString& path);

// A descriptor on the regular file at `path`, opened with `flags` (O_WRONLY and O_APPEND, say)
// and created 0600 when missing. A link at `path` is not followed (ELOOP), nor is anything but
// a regular file opened; a file open to others is brought to 0600 before anything is written.
struct PrivateFile {
    int fd = -1;
    PrivatePath path;
};
PrivateFile openPrivateFile(const QString& path, int flags);

// Makes the file at `path` one its owner alone can use before another component writes it by
// name: a missing file is created 0600, a file open to others is brought to 0600, and a link
// is replaced by a new empty file (`replacedLink`) so that nothing goes to where it points;
// its target is left as it was.
struct PreparedFile {
    PrivatePath path;
    bool replacedLink = false;
};
PreparedFile preparePrivateFile(const QString& path);

// Replaces the content of the file at `path` with `bytes`, creating it when needed. The file is
// readable by its owner only afterwards, also when an earlier version was not; a link at
// `path` is not followed. Throws std::runtime_error naming the path and the cause.
void writePrivateFile(const QString& path, const QByteArray& bytes);

// The log's line for a path that ensurePrivateDir, openPrivateFile or preparePrivateFile had
// to tighten.
QString tightenedNotice(const QString& path);

// Writes all `size` bytes to the descriptor, going on after an interrupted or partial write.
// Returns false, with errno set, when a write fails.
bool writeAll(int fd, const char* data, std::size_t size);

}  // namespace tolvex
