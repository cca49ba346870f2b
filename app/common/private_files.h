#pragma once

#include <QString>

namespace tolvex {

// Creates `path` and any missing parents. Every folder this creates is readable by its owner
// only, because the runtime folders hold account data; folders that already exist keep their
// mode. Returns false when the path cannot be made a directory.
bool ensurePrivateDir(const QString& path);

}  // namespace tolvex
