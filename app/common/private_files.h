#pragma once

#include <cstddef>

#include <QByteArray>
#include <QString>

namespace tolvex {

// Creates `path` and any missing parents. Every folder this creates is readable by its owner
// only, because the runtime folders hold account data; folders that already exist keep their
// mode. Returns false when the path cannot be made a directory.
bool ensurePrivateDir(const QString& path);

// Replaces the content of the file at `path` with `bytes`, creating it when needed. The file is
// readable by its owner only afterwards, also when an earlier version was not; a link at
// `path` is not followed. Throws std::runtime_error naming the path and the cause.
void writePrivateFile(const QString& path, const QByteArray& bytes);

// Writes all `size` bytes to the descriptor, going on after an interrupted or partial write.
// Returns false, with errno set, when a write fails.
bool writeAll(int fd, const char* data, std::size_t size);

}  // namespace tolvex
