/*
 * Waits until a route stack's slide has ended: every page but the current one is hidden and the
 * current one sits at the origin; gives the last answer of waitUntil.
 */
#include "support/ui/route_slide.h"

#include "support/test_support.h"
#include "ui/nav/route_stack.h"

namespace tolvex::test {

bool waitForSlide(const RouteStack& routes) {
    return waitUntil([&routes] {
        for (int i = 0; i < routes.count(); ++i) {
            if (routes.widget(i) != routes.currentWidget() && routes.widget(i)->isVisible()) {
                return false;
            }
        }
        return routes.currentWidget()->pos().isNull();
    });
}

}  // namespace tolvex::test
