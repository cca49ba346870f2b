#pragma once

#include <nlohmann/json.hpp>

namespace tolvex {

// Ordered so that stored texts and request bodies keep the key order they were built in, and
// so that integers and reals stay apart (a stored 0.0 is written back as 0.0).
using Json = nlohmann::ordered_json;

}  // namespace tolvex
