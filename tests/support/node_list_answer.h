#pragma once

#include <cstddef>

#include "common/json.h"

namespace tolvex::test {

// `count` nodes as the backend lists them, every key present: 29 JSON values and some 290
// bytes a node.
Json nodeListEntries(std::size_t count);

}  // namespace tolvex::test
