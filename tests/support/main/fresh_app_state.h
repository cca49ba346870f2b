#pragma once

namespace tolvex::test {

// For programs whose cases share one process: before each case the application's own state is
// put back as the program found it (its font, palette, layout direction and quit rule, the
// screen scaler, the installed shell, toasts, navigation root and text hooks, the registry, the
// platform's services, network work that an app's end ended), and windows an earlier case left
// behind are deleted, each named on standard error. The fixtures put back the engine's facades
// they set; this covers what a case changes through the app's start and end and the screens
// themselves, and what a failed case leaves halfway. Qt's own caches stay: where QSettings finds
// the user's settings is read once per process, so cases that each point XDG_CONFIG_HOME
// elsewhere for it need suites of their own.
void startEachCaseFresh();

}  // namespace tolvex::test
