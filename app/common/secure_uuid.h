#pragma once

#include <QString>

namespace tolvex {

// A new random (version 4, RFC 4122) UUID drawn from the system's cryptographically secure
// source, in its canonical 36-character lower-case form.
QString secureUuidV4();

}  // namespace tolvex
