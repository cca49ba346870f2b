#pragma once

namespace tolvex {

// Makes assistive technology see every TapButton through TapButtonAccessible (below); once per
// process, from the first TapButton made.
void describeTapButtonsToAssistiveTechnology();

}  // namespace tolvex
