#pragma once

#include <QtGlobal>

namespace tolvex::test {

// A loopback port that was free a moment ago: bound and released again. For configurations
// whose address the code under test connects to itself.
quint16 freeLoopbackPort();

}  // namespace tolvex::test
