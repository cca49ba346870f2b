/*
 * Keeps the shell's provider in a function-local static, so both NavigationRoot statics share one
 * slot that exists on first use.
 */
#include "common/navigation_root.h"

#include <utility>

namespace tolvex {
namespace {

NavigationRoot::ContextProvider& storedProvider() {
    static NavigationRoot::ContextProvider provider;
    return provider;
}

}  // namespace

void NavigationRoot::setContextProvider(ContextProvider provider) {
    storedProvider() = std::move(provider);
}

QObject* NavigationRoot::context() {
    const auto& provider = storedProvider();
    // An empty std::function is tested first, so no provider gives nullptr instead of throwing.
    return provider ? provider() : nullptr;
}

}  // namespace tolvex
