#pragma once

#include <functional>

class QObject;

namespace tolvex {

// The context of the app's root navigator, for the few engine steps that need the screens'
// localisations. The engine cannot reach the shell, so the shell installs a provider once it
// builds its root view. Without a provider, or while the navigator is not built, there is no
// context.
class NavigationRoot {
public:
    using ContextProvider = std::function<QObject*()>;

    NavigationRoot() = delete;

    // An empty provider removes the current one.
    static void setContextProvider(ContextProvider provider);

    // The root navigator's context at the moment of the call, or nullptr when there is none.
    static QObject* context();
};

}  // namespace tolvex
