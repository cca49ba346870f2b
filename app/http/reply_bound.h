#pragma once

#include <cstddef>

#include <QtGlobal>

#include "common/json_reader.h"

namespace tolvex {

// The most one answer may hold: its length, and the values of its JSON as readJson counts them
// (arrays, objects, strings and keys, numbers, true, false, null). Each JSON value costs the
// parser 16 to 80 bytes however short its text, so the count bounds what reading costs where
// the length does not.
struct ReplyBound {
    qint64 bytes;
    std::size_t values;
    // The most entries one JSON array of the answer may hold. Each entry of a list becomes a
    // record of the app's, which costs more than its text (and more again where the app keeps
    // it in its stored state), so a list longer than anyone can use is refused before it is
    // built.
    std::size_t listEntries = kAnyNumberOfEntries;
};

// The bounds of the backend's answers, each above the largest real answer of its kind. Real
// answers hold a value per 10 to 20 bytes; each bound allows one per 16 bytes or so, so that
// an answer made of nothing but values costs what a real answer of its length costs.
namespace reply_bounds {

// One record or an acknowledgement: a user, a token, a check's answer, a location.
inline constexpr ReplyBound kRecord{64 * 1024, 4 * 1024};
// A list of some dozens of entries: the signed-in devices, the message centre. The devices are
// stored with the app state, every key written, so their count bounds what that state holds.
inline constexpr ReplyBound kList{1024 * 1024, 64 * 1024, 4096};
// The most nodes a node list may hold, near twice the largest lists that providers publish;
// the app keeps the list in its stored state, every key written (docs/backend.md).
inline constexpr std::size_t kMaxNodes = 20'000;
// The node list: 5,000 nodes with every key are 1.4 MiB and 145,000 values; this takes 18,000
// with every key, and at most kMaxNodes of any size.
inline constexpr ReplyBound kNodeList{8 * 1024 * 1024, 512 * 1024, kMaxNodes};
// A node's core configuration, the largest answer the app takes: twice the largest the helper
// daemon runs (4 MiB of transformed text, which is longer than the answer it came from).
inline constexpr ReplyBound kNodeConfig{8 * 1024 * 1024, 512 * 1024};

}  // namespace reply_bounds

}  // namespace tolvex
