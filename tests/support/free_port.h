#pragma once

#include <QString>

namespace tolvex::test {

// A loopback port that was free a moment ago: bound and released again. For configurations
// whose address the code under test connects to itself.
quint16 freeLoopbackPort();
// An origin on such a port ("http://127.0.0.1:<port>"), where nothing listens: connections to
// it are refused.
QString refusedOrigin();

}  // namespace tolvex::test
