#pragma once

namespace tolvex::test {

// For programs whose cases share one process: before each case the application's own state is
// put back as the program found it (its font, palette, layout direction and quit rule, the
// screen scaler, the installed shell, toasts and navigation root, the registry, the platform's
// services), and windows an earlier case left behind are closed and deleted, each named on
// standard error. The fixtures put back the engine's facades they set; this covers what a case
// changes through the screens themselves, and what a failed case leaves halfway.
void startEachCaseFresh();

}  // namespace tolvex::test
