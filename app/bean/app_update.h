#pragma once

namespace tolvex {

// Event of the app-wide bus. A split-tunnelling list changed.
struct AppUpdate {};

}  // namespace tolvex
