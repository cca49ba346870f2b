#pragma once

#include <QString>

namespace tolvex {

// A DNS host name: dot-separated labels of letters, digits, "-" and "_", each 1 to 63
// characters and never starting or ending with "-", 253 characters at most (one trailing dot
// allowed). Such a text can never be read as a command-line option or carry a second argument.
bool isHostName(const QString& text);

// A host name as above, or an IPv4 or IPv6 address.
bool isHostNameOrAddress(const QString& text);

}  // namespace tolvex
