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
    // What on the way is not this user's own, when that is why (see ownWayRefusal).
    QString refusal;

    explicit operator bool() const { return ok; }
    // Why it does not serve, for a message.
    QString why() const;
};

// Creates `path` and any missing parents. Every folder this creates is readable by its owner
// only, because the runtime folders hold account data. The last folder of the path is the
// app's own: when it exists open to others it is brought to 0700, never through a link; the
// parents above it keep their mode.
//
// The way there must be this user's own (see ownWayRefusal), checked before anything is made
// in a folder on it: otherwise another user who can change a folder on the way (a 0777
// ~/Library, the /tmp of a start without HOME) could lead the app's files into a folder of
// theirs. A link of the user's own to a folder of their own serves as it is.
PrivatePath ensurePrivateDir(const QString& path);

// A descriptor on the regular file at `path`, opened with `flags` (O_WRONLY and O_APPEND, say)
// and created 0600 when missing. A link at `path` is not followed (ELOOP), nor is anything but
// a regular file opened (EINVAL), a file of another user's (EPERM), or one with more than one
// name (EMLINK: what is written would show under the other); a file open to others is brought
// to 0600. All of this is looked at before anything changes: O_TRUNC empties the file only
// once it has passed.
struct PrivateFile {
    int fd = -1;
    PrivatePath path;
};
PrivateFile openPrivateFile(const QString& path, int flags);

// Makes the file at `path` one its owner alone can use before another component writes it by
// name: a missing file is created 0600, and a file open to others is brought to 0600. A link
// there is followed when it is the user's own all the way (the link, the folders on the way to
// its target and the target itself: the user's synced settings folder, say), and refused
// otherwise; neither is ever replaced. `target` is where writes by name will land.
struct PreparedFile {
    PrivatePath path;
    QString target;
    bool throughLink = false;
};
PreparedFile preparePrivateFile(const QString& path);

// Replaces the content of the file at `path` with `bytes`, creating it when needed. The file is
// readable by its owner only afterwards, also when an earlier version was not; a link at
// `path` is not followed, a file of another user's is left as it is, and a file with more than
// one name is replaced by a new one. Throws std::runtime_error naming the path and the cause.
void writePrivateFile(const QString& path, const QByteArray& bytes);

// Why the way to the folder `path` is not this user's own, or empty when it is: every folder
// on it, and every link followed on it, must belong to this user or to root, and a folder of
// root's must be closed to writes by others unless it has the sticky bit (as /tmp has, where
// only an entry's owner may rename or remove it). A folder of the user's own that others may
// write (a 0777 ~/Library) passes, as the user's choice; what lies below it must be theirs all
// the same. Missing folders count as the user's own (ensurePrivateDir makes them).
QString ownWayRefusal(const QString& path);

// The log's line for a path that ensurePrivateDir, openPrivateFile or preparePrivateFile had
// to tighten.
QString tightenedNotice(const QString& path);

// Writes all `size` bytes to the descriptor, going on after an interrupted or partial write.
// Returns false, with errno set, when a write fails.
bool writeAll(int fd, const char* data, std::size_t size);

}  // namespace tolvex
