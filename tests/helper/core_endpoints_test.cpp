#include "core_endpoints.h"

#include <gtest/gtest.h>

namespace tolvex::helper {
namespace {

struct EndpointsCase {
    const char* name;
    std::string config;
    std::string controller;  // the endpoint's text, or the error
    // Absent when the config opens no mixed port: none named, or a port of 0 or above 65535.
    std::optional<std::string> mixed;
    // Defaults to false, so the cases that parse leave it out.
    bool error = false;
};

// Lets gtest show a failing case by its name rather than by its bytes.
void PrintTo(const EndpointsCase& c, std::ostream* os) {
    *os << c.name;
}

class CoreEndpointsTest : public ::testing::TestWithParam<EndpointsCase> {};

// Where the daemon looks for the core is where the app connects: the controller it sends the
// secret to, and the port it points the system proxy at.
TEST_P(CoreEndpointsTest, AreWhereTheAppConnects) {
    const EndpointsCase& c = GetParam();
    const Result<CoreEndpoints> endpoints = core_endpoints(c.config);
    // An assertion rather than an expectation: a mismatch stops the test before value() or error()
    // is read on the side of the Result that holds nothing.
    ASSERT_EQ(endpoints.ok(), !c.error);
    if (c.error) {
        EXPECT_EQ(endpoints.error().message, c.controller);
        return;
    }
    EXPECT_EQ(endpoints.value().controller.text(), c.controller);
    const std::optional<Endpoint>& mixed = endpoints.value().mixed;
    // Turns a present endpoint into its text and keeps an absent one absent, so one comparison
    // covers both an expected port and an expected lack of one.
    EXPECT_EQ(mixed ? std::optional(mixed->text()) : std::nullopt, c.mixed);
}

std::string unusable(const std::string& address) {
    return "controller address \"" + address +
           "\" is not an IP address and port that the helper can check, such as 127.0.0.1:9090";
}

// The last argument names each generated test after its case, such as
// Configs/CoreEndpointsTest.AreWhereTheAppConnects/Ipv6.
INSTANTIATE_TEST_SUITE_P(
    Configs, CoreEndpointsTest,
    ::testing::Values(
        EndpointsCase{"NothingNamed", "{}", "127.0.0.1:9090", std::nullopt},
        EndpointsCase{"NotAnObject", "[1,2]", "127.0.0.1:9090", std::nullopt},
        EndpointsCase{"Loopback", R"({"external-controller":"127.0.0.1:9191"})", "127.0.0.1:9191",
                      std::nullopt},
        EndpointsCase{"WildcardIsReachedOnLoopback", R"({"external-controller":"0.0.0.0:9191"})",
                      "127.0.0.1:9191", std::nullopt},
        EndpointsCase{"EmptyHost", R"({"external-controller":" :9191 "})", "127.0.0.1:9191",
                      std::nullopt},
        EndpointsCase{"Localhost", R"({"external-controller":"LocalHost:9191"})",
                      "127.0.0.1:9191", std::nullopt},
        EndpointsCase{"WithSchemeAndPath", R"({"external-controller":"http://127.0.0.2:80/ui"})",
                      "127.0.0.2:80", std::nullopt},
        EndpointsCase{"Ipv6", R"({"external-controller":"[::1]:9191"})", "[::1]:9191",
                      std::nullopt},
        EndpointsCase{"PortLeftToTheCore", R"({"external-controller":"127.0.0.1:0"})",
                      "127.0.0.1 (any port)", std::nullopt},
        EndpointsCase{"FirstSpellingThatIsNotNull",
                      R"({"external-controller":null,"external_controller":"127.0.0.1:1",)"
                      R"("externalController":"127.0.0.1:2"})",
                      "127.0.0.1:1", std::nullopt},
        EndpointsCase{"BlankOrNotTextMeansTheDefault",
                      R"({"external-controller":7,"mixed-port":"7890"})", "127.0.0.1:9090",
                      std::nullopt},
        EndpointsCase{"SingBoxForm",
                      R"({"route":{},"experimental":{"clash_api":{"external_controller":)"
                      R"("127.0.0.1:9292"}}})",
                      "127.0.0.1:9292", std::nullopt},
        EndpointsCase{"MixedPort", R"({"mixed-port":7890})", "127.0.0.1:9090",
                      "127.0.0.1:7890"},
        EndpointsCase{"MixedPortZeroOpensNone", R"({"mixed-port":0})", "127.0.0.1:9090",
                      std::nullopt},
        EndpointsCase{"MixedPortOutOfRangeOpensNone", R"({"mixed-port":65536})",
                      "127.0.0.1:9090", std::nullopt},
        EndpointsCase{"HostName", R"({"external-controller":"core.local:9090"})",
                      unusable("core.local:9090"), std::nullopt, true},
        EndpointsCase{"NoPort", R"({"external-controller":"127.0.0.1"})",
                      unusable("127.0.0.1"), std::nullopt, true},
        EndpointsCase{"PortTooLarge", R"({"external-controller":"127.0.0.1:65536"})",
                      unusable("127.0.0.1:65536"), std::nullopt, true},
        // JSON allows it, the start's reader takes it, this reader cannot hold it: what the
        // text names is unknown, so no default may stand in for it.
        EndpointsCase{"NumberBeyondADouble",
                      R"({"external-controller":"127.0.0.1:9191","mixed-port":7890,"x":1e400})",
                      "config is not valid JSON", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvex::helper
