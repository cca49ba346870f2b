#pragma once

#include <functional>

#include <QString>

namespace tolvex {

// Whether Qt WebEngine can run in this process, asked before its module is loaded. Where it
// cannot, loading it is no error it reports: started as root with Chromium's sandbox on, it ends
// the whole process (exit code 1, nothing in the app's log); without an OpenGL context it
// crashes drawing its first frame. The app never switches the sandbox off itself: only whoever
// starts it can, on purpose, through the web engine's own environment.
class WebViewSupport {
public:
    // What the answer reads of the process; tests put in their own.
    struct Host {
        std::function<bool()> runsAsRoot;
        std::function<bool()> sandboxSwitchedOff;
        // Makes Qt's global shared OpenGL context, which the web engine draws through, where
        // there is none yet; false when none can be made.
        std::function<bool()> shareOpenGlContexts;
    };

    WebViewSupport() = delete;

    // This process as it is.
    static Host system();

    // Empty when the web engine can run here; else why not, for the log.
    static QString blocker(const Host& host);

    // The web engine's own switches of its sandbox: QTWEBENGINE_DISABLE_SANDBOX set (to
    // anything), or "--no-sandbox" among the flags in QTWEBENGINE_CHROMIUM_FLAGS.
    static bool sandboxSwitchedOffByEnvironment();
};

}  // namespace tolvex
