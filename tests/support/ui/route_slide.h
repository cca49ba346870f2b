#pragma once

namespace tolvex {
class RouteStack;
}

namespace tolvex::test {

// Waits until the page on top of `routes` has ended its slide (the page below is hidden then),
// so that a click through the window lands on it. False when it never ends.
bool waitForSlide(const RouteStack& routes);

}  // namespace tolvex::test
