// tolvex-helper: runs the proxy core as root for the app. It takes no arguments and reads no
// environment; every path and time is one of its fixed settings.
#include "daemon.h"

int main() {
    return tolvex::helper::run_daemon(tolvex::helper::HelperSettings{});
}
