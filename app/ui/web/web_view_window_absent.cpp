// Built when the build has no web engine: the sign-in window cannot open.
#include "ui/web/web_view_window.h"

namespace tolvex {

bool WebViewWindow::isAvailable() {
    return false;
}

bool WebViewWindow::open(Request) {
    return false;
}

void WebViewWindow::closeAll() {}

bool WebViewWindow::isOpen() {
    return false;
}

}  // namespace tolvex
