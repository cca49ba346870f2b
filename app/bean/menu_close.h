#pragma once

namespace tolvex {

// Event of the app-wide bus. Collapse the sidebar menu.
struct MenuClose {};

}  // namespace tolvex
