#include "ui/web/web_view_support.h"

#include <optional>

#include <QByteArray>

#include <gtest/gtest.h>

namespace tolvex {
namespace web_view_support_test_ {
namespace {

// Puts an environment variable (or its absence) in place for one scope, and the earlier state
// back after it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<QByteArray> value) : _name(name) {
        if (qEnvironmentVariableIsSet(name)) {
            _before = qgetenv(name);
        }
        set(value);
    }
    ~ScopedVariable() { set(_before); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(_name, *value);
        } else {
            qunsetenv(_name);
        }
    }

    const char* _name;
    std::optional<QByteArray> _before;
};

// Saying "off" where the web engine keeps its sandbox on lets it end the process as root;
// the other way round only refuses a sign-in that would have worked.
TEST(WebViewSupportTest, TheSandboxIsOffOnlyWhereTheWebEnginesOwnSwitchesTurnItOff) {
    struct Case {
        const char* name;
        std::optional<QByteArray> disableSandbox;
        std::optional<QByteArray> chromiumFlags;
        bool off;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, false},
        {"the switch set", "1", std::nullopt, true},
        {"the switch set to nothing, which the web engine counts", "", std::nullopt, true},
        {"the flag among others", std::nullopt, "--foo  --no-sandbox --bar", true},
        {"other flags only", std::nullopt, "--no-sandboxing --disable-gpu", false},
        {"empty flags", std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedVariable disable("QTWEBENGINE_DISABLE_SANDBOX", c.disableSandbox);
        const ScopedVariable flags("QTWEBENGINE_CHROMIUM_FLAGS", c.chromiumFlags);
        EXPECT_EQ(WebViewSupport::sandboxSwitchedOffByEnvironment(), c.off);
    }
}

}  // namespace
}  // namespace web_view_support_test_
}  // namespace tolvex
