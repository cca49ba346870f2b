#pragma once

namespace tolvex {

// Event of the app-wide bus. The app came back to the foreground: refresh the user and the
// messages.
struct UserUpdate {};

}  // namespace tolvex
