/*
 * Exercises the service that rewrites a node's proxy configuration before the core starts. It
 * patches both the Clash form and the sing-box form of that JSON with TUN route exclusions, a
 * pinned local mixed port, a controller secret and split-tunnelling rules, and it copies bundled
 * rule-set files into the runtime folder. Golden cases compare the whole output text with fixture
 * files. The focused tests cover refusals, port parsing, IPv4 checks, host-name filtering and the
 * file handling of initSrs. Every fixture test resets the global app state on both sides, and
 * tests that expect rule-set entries run initSrs before transformConfig.
 */
#include "services/config_transformer_service.h"

#include <optional>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/clash_const.h"
#include "common/global_data.h"
#include "fixture_paths.h"
#include "model/json_fields.h"
#include "services/api_endpoint_resolver.h"
#include "support/backend_test_base.h"
#include "support/test_support.h"

namespace tolvex {
namespace {

using Sites = std::vector<QString>;

// Joins the golden fixture folder and a file name with a forward slash, which Qt's file classes
// take as the separator on every platform.
QString goldenFile(const std::string& name) {
    return QString::fromUtf8(test::fixtures::configTransformerGolden) + u'/' +
           QString::fromStdString(name);
}

// A golden file's text without the line break an editor leaves at its end.
std::string goldenText(const std::string& name) {
    const QByteArray bytes = test::readFile(goldenFile(name));
    // A non-fatal expectation: a missing file still returns an empty string, so the later
    // comparison also fails and shows the real output.
    EXPECT_FALSE(bytes.isEmpty()) << "missing golden file " << name;
    // Only one trailing newline is dropped, so a fixture that deliberately ends in a blank line
    // keeps it.
    return bytes.endsWith('\n') ? bytes.chopped(1).toStdString() : bytes.toStdString();
}

// The controller secret a transformer gives a configuration without one, in these tests.
constexpr char kSecret[] = "test-controller-secret";

// The secret source always yields kSecret, so expected outputs can name a fixed secret. The
// default-constructed service used further down makes a random secret instead.
ConfigTransformerService transformer(
    QString assetRoot = ConfigTransformerService::kBundledAssetRoot) {
    return ConfigTransformerService(std::move(assetRoot),
                                    [] { return QString::fromLatin1(kSecret); });
}

// What initSrs failed with; empty when it did not fail.
std::string initSrsError(ConfigTransformerService& service) {
    // runTask drives the asynchronous initSrs to its end, so a RuleSetCopyError raised inside it
    // reaches this catch. Any other exception escapes and fails the test.
    try {
        test::runTask(service.initSrs());
    } catch (const RuleSetCopyError& e) {
        return e.what();
    }
    // Returning an empty string after the recorded failure also makes the caller's StartsWith
    // matcher fail, naming the expected message.
    ADD_FAILURE() << "initSrs gave no error";
    return {};
}

// Throws on text that is not JSON, so a test that parses the service's output stops loudly instead
// of comparing garbage.
Json parsed(const QString& text) {
    return Json::parse(text.toStdString());
}

// Base for the tests that touch global state: the split-tunnel lists, the proxy port, the
// pending-save flag and the runtime folder.
class ConfigTransformerTest : public test::BackendTestBase {
protected:
    void SetUp() override {
        BackendTestBase::SetUp();
        // Cleared before each test so that lists, ports or a pending save set by an earlier test
        // cannot change this one's output.
        GlobalData::resetForTesting();
        // Read after the reset. It is where initSrs copies the rule files and what the golden
        // files' @SRS_DIR@ placeholder becomes.
        _runtimeDir = ClashCoreConst::appSupportPath();
    }
    void TearDown() override {
        GlobalData::resetForTesting();
        BackendTestBase::TearDown();
    }

    // The split-tunnelling settings of the app state.
    static void useSplitTunnel(qint64 mode, Sites bypassSites, Sites bypassTags,
                               Sites routeSites = {}, Sites routeTags = {}) {
        // Writes the global state directly, so a service built afterwards sees it. In these tests
        // mode 1 adds bypass rules, mode 2 adds route rules, and 0, 3 or -1 leave the rules alone.
        AppData& state = GlobalData::appData();
        state.bypasserType = mode;
        state.bypassSiteList = std::move(bypassSites);
        state.bypassSubList = std::move(bypassTags);
        state.routeSiteList = std::move(routeSites);
        state.routeSubList = std::move(routeTags);
    }

    // The runtime folder of the core; tests remove, fill or block files in it to check initSrs.
    QString _runtimeDir;
};

// Golden files: a node's configuration and the exact text the transform gives for it.

struct GoldenCase {
    // Base name of the fixture pair name.input.json and name.expected.json, and also the printed
    // name of the test instance.
    std::string name;
    // Split-tunnelling mode; the default 0 means the server's own rules are kept.
    qint64 mode = 0;
    Sites bypassSites;
    Sites bypassTags;
    Sites routeSites;
    Sites routeTags;
    // A host-name backend by default, so no backend address joins the TUN exclusions unless a case
    // gives an IPv4 endpoint.
    QString backend = QStringLiteral("https://api.example");
};

// Lets gtest print only the case's name in failure messages and listings, instead of the struct's
// raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name;
}

class ConfigTransformerGoldenTest : public ConfigTransformerTest,
                                    public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(ConfigTransformerGoldenTest, GivesTheExpectedText) {
    const GoldenCase& c = GetParam();
    // The backend endpoint the service reads when it adds the backend's IPv4 address to the TUN
    // route exclusions.
    ApiEndpointResolver::setCandidatesForTesting({c.backend});
    useSplitTunnel(c.mode, c.bypassSites, c.bypassTags, c.routeSites, c.routeTags);
    ConfigTransformerService service = transformer();
    // Needed before transforming: without copied rule files, a sing-box form that asks for rule
    // sets comes back untouched.
    test::runTask(service.initSrs());

    const QString input = QString::fromStdString(goldenText(c.name + ".input.json"));
    // The placeholder keeps the fixtures free of any machine's path; each one is replaced with the
    // actual runtime folder.
    const std::string expected = QString::fromStdString(goldenText(c.name + ".expected.json"))
                                     .replace(QStringLiteral("@SRS_DIR@"), _runtimeDir)
                                     .toStdString();

    // Compared as text, not as parsed JSON, so indentation, key order and number formatting all
    // count.
    EXPECT_EQ(service.transformConfig(input).toStdString(), expected);
}

// The lambda names each instance after its case, so the names must be unique and contain only
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Forms, ConfigTransformerGoldenTest,
    ::testing::Values(
        // TUN patched; IPv4 servers once each, then the backend; host names, IPv6 and non-text
        // servers left out; "port" and "socks-port" gone; mode 0 keeps the server's rules.
        GoldenCase{.name = "clash_tun",
                   .bypassSites = {QStringLiteral("unused.example")},
                   .backend = QStringLiteral("https://198.51.100.20:8443")},
        // No IPv4 server and a host-name backend: the server's exclusions stay; "rules" added.
        GoldenCase{.name = "clash_tun_host_names"},
        // "enable" as a text is not TUN; sites go to the head in reverse; the bad one is
        // skipped; rule sets play no part in this form.
        GoldenCase{
            .name = "clash_bypass",
            .mode = 1,
            .bypassSites = {QStringLiteral("first.example"), QStringLiteral("evil.example,DIRECT"),
                            QStringLiteral("second.example")},
            .bypassTags = {QStringLiteral("netflix")},
            .routeSites = {QStringLiteral("route-only.example")}},
        // "rules" that is not a list is replaced in its place; "enable": 1 is not TUN.
        GoldenCase{.name = "clash_route",
                   .mode = 2,
                   .bypassSites = {QStringLiteral("bypass-only.example")},
                   .routeSites = {QStringLiteral("chat.example"), QStringLiteral("video.example")},
                   .routeTags = {QStringLiteral("youtube")}},
        // Rules appended; rule-set entries point at the copied files; a tag without a row and
        // a bad site are left out of the route's entries; "final" stays.
        GoldenCase{.name = "singbox_bypass",
                   .mode = 1,
                   .bypassSites = {QStringLiteral("example.com"), QStringLiteral("bad entry"),
                                   QStringLiteral("news.example")},
                   .bypassTags = {QStringLiteral("netflix"), QStringLiteral("nosuch"),
                                  QStringLiteral("primeVideo")}},
        // Tags compare exactly: "tiktok" is no row's tag. Everything else goes direct.
        GoldenCase{.name = "singbox_route",
                   .mode = 2,
                   .routeSites = {QStringLiteral("chat.example")},
                   .routeTags = {QStringLiteral("TikTok"), QStringLiteral("tiktok")}},
        GoldenCase{.name = "singbox_route_empty_lists",
                   .mode = 2,
                   .bypassSites = {QStringLiteral("bypass-only.example")},
                   .bypassTags = {QStringLiteral("netflix")}},
        GoldenCase{.name = "singbox_off",
                   .bypassSites = {QStringLiteral("unused.example")},
                   .routeTags = {QStringLiteral("netflix")}}),
    [](const auto& info) { return info.param.name; });

// Texts that cannot be patched.

TEST_F(ConfigTransformerTest, TextThatIsNotAJsonObjectComesBackUnchanged) {
    ConfigTransformerService service = transformer();
    // Not JSON at all, so the parser fails at its first byte and the text is returned as it came,
    // with a single error logged.
    const QString notJson = QStringLiteral("proxies: [TOL_NODE_AUTH_TOKEN]");
    EXPECT_EQ(service.transformConfig(notJson), notJson);
    EXPECT_EQ(logLines(QStringLiteral("skip patching")),
              QStringList{QStringLiteral(
                  "ERROR [VPN] Config is not JSON, skip patching: not valid JSON at byte 1: syntax "
                  "error while parsing value - invalid literal")});

    clearLog();
    // These are valid JSON but not objects. They also come back unchanged, and unlike unparsable
    // text they log nothing, which the empty log below checks.
    for (const QString& other : {QStringLiteral("[1, {\"rules\": []}]"), QStringLiteral("42"),
                                 QStringLiteral("\"text\""), QStringLiteral("null")}) {
        EXPECT_EQ(service.transformConfig(other), other);
    }
    EXPECT_EQ(logText(), QString());
}

// Unpatched, it would run without the controller's secret: a configuration too large to patch
// is refused instead of handed on as it came.
TEST_F(ConfigTransformerTest, AConfigurationTooLargeToPatchIsRefused) {
    // Every element 500 levels down takes a line of a thousand blanks once indented.
    const auto deepList = [](int elements, int levels = 500) {
        // Builds {"x": then the opening brackets, a flat list of zeros, then the closing brackets;
        // deepList(2, 3) gives {"x":[[[0,0]]]}.
        QString text = QStringLiteral(R"({"x":)") + QString(levels, u'[');
        for (int i = 0; i < elements; ++i) {
            text += i == 0 ? QStringLiteral("0") : QStringLiteral(",0");
        }
        return text + QString(levels, u']') + u'}';
    };
    ConfigTransformerService service = transformer();
    struct Case {
        const char* name;
        QString text;
        QString logged;
    };
    const Case cases[] = {
        {"indentation beyond the bound", deepList(40'000),
         QStringLiteral("ERROR [VPN] Config is too large to patch, not started: indenting it "
                        "would add ")},
        {"nested deeper than the reader takes", deepList(1, 600),
         QStringLiteral("ERROR [VPN] Config is too large to patch, not started: not valid JSON "
                        "at byte 517: nested deeper than 512 levels")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        // Throwing, rather than returning the input, keeps an unpatched configuration without the
        // app's secret from being started.
        EXPECT_THROW(service.transformConfig(c.text), ConfigTooLargeError);
        const QStringList lines = logLines(QStringLiteral("too large to patch"));
        ASSERT_EQ(lines.size(), 1);
        // Only a prefix is compared, since the first message goes on with a byte count that
        // depends on the input.
        EXPECT_TRUE(lines[0].startsWith(c.logged)) << lines[0].toStdString();
    }
    // This size is within the bound, so the configuration is patched and gains a mixed-port.
    EXPECT_TRUE(service.transformConfig(deepList(4'000)).contains(QStringLiteral("mixed-port")));
}

TEST_F(ConfigTransformerTest, RuleSetsBeforeTheFilesAreCopiedLeaveTheConfigurationAlone) {
    // Mode 1 with a rule-set tag, but initSrs never runs on this service.
    useSplitTunnel(1, {}, {QStringLiteral("netflix")});
    ConfigTransformerService service = transformer();
    const QString input = QStringLiteral(R"({"route":{"rules":[]}})");
    // The whole text comes back unchanged, so no port, rules or secret are added either, and one
    // skip is logged.
    EXPECT_EQ(service.transformConfig(input), input);
    EXPECT_EQ(logLines(QStringLiteral("skip patching")).size(), 1);
}

TEST_F(ConfigTransformerTest, ANullRouteIsTheClashForm) {
    ConfigTransformerService service = transformer();
    // A null route is not the sing-box form. The object gets the default port 20080, an empty
    // rules list and the fixed secret, and the null route stays as it was.
    const Json out = parsed(service.transformConfig(QStringLiteral(R"({"route":null})")));
    EXPECT_EQ(out, Json::parse(R"({"route":null,"mixed-port":20080,"rules":[],"secret":")" +
                               std::string(kSecret) + R"("})"));
}

TEST_F(ConfigTransformerTest, SingBoxRoutesThatAreNotPatchableKeepTheirShape) {
    useSplitTunnel(2, {}, {}, {QStringLiteral("chat.example")}, {QStringLiteral("ai")});
    ConfigTransformerService service = transformer();
    test::runTask(service.initSrs());
    // A string route, or rules that are an object, cannot take rules. Compared as parsed JSON,
    // nothing is added, not even a controller secret.
    for (const char* input : {R"({"route":"direct","experimental":[]})",
                              R"({"route":{"rules":{"a":1},"final":"select"}})"}) {
        EXPECT_EQ(parsed(service.transformConfig(QString::fromUtf8(input))), Json::parse(input))
            << input;
    }
}

TEST_F(ConfigTransformerTest, AControllerWithoutASecretGetsOneOfTheAppsOwn) {
    struct Case {
        const char* what;
        const char* input;
        // Where the controller's secret stands; none where there is no controller to secure.
        std::optional<Json::json_pointer> at;
        const char* kept;
    };
    // Blank, empty or non-text secrets are replaced, while a non-blank text secret from the server
    // is kept. The sing-box form keeps its secret under experimental.clash_api.
    const Case cases[] = {
        {"no secret", R"({"external-controller":"127.0.0.1:9090"})", Json::json_pointer("/secret"),
         nullptr},
        {"an empty one", R"({"secret":""})", Json::json_pointer("/secret"), nullptr},
        {"blanks", R"({"secret":"  "})", Json::json_pointer("/secret"), nullptr},
        {"no text", R"({"secret":7})", Json::json_pointer("/secret"), nullptr},
        {"the server's own", R"({"secret":"from-the-server"})", Json::json_pointer("/secret"),
         "from-the-server"},
        {"sing-box", R"({"route":{},"experimental":{"clash_api":{"external_controller":":9090"}}})",
         Json::json_pointer("/experimental/clash_api/secret"), nullptr},
        {"sing-box's own", R"({"route":{},"experimental":{"clash_api":{"secret":"theirs"}}})",
         Json::json_pointer("/experimental/clash_api/secret"), "theirs"},
        {"sing-box without a controller", R"({"route":{},"experimental":{}})", std::nullopt,
         nullptr},
    };
    // Default-constructed, so the secret comes from the service's own generator and not from the
    // fixed kSecret.
    ConfigTransformerService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json first = parsed(service.transformConfig(QString::fromUtf8(c.input)));
        if (!c.at) {
            // Without an external controller no clash_api object is created, so the configuration
            // gains no secret.
            EXPECT_FALSE(first["experimental"].contains("clash_api"));
            continue;
        }
        // ASSERT stops this case here, so reading the secret below never runs on a missing key.
        ASSERT_TRUE(first.contains(*c.at));
        const std::string secret = first.at(*c.at).get<std::string>();
        if (c.kept != nullptr) {
            EXPECT_EQ(secret, c.kept);
            continue;
        }
        // Unguessable, and another for the next configuration.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$"))
                        .match(QString::fromStdString(secret))
                        .hasMatch())
            << secret;
        // A second transform of the same input must make a fresh secret, not reuse the first one.
        const Json second = parsed(service.transformConfig(QString::fromUtf8(c.input)));
        EXPECT_NE(second.at(*c.at), first.at(*c.at));
    }
}

// The local port.

struct PortCase {
    const char* stored;
    // The mixed-port the output must carry after port and socks-port are removed.
    qint64 mixedPort;
    // The port text afterwards; a change is written to the app state and saved.
    const char* storedAfter;
};

class ConfigTransformerPortTest : public ConfigTransformerTest,
                                  public ::testing::WithParamInterface<PortCase> {};

TEST_P(ConfigTransformerPortTest, PinsTheMixedPortAndWritesAFixedPortBack) {
    const PortCase& c = GetParam();
    // Set before the service is built; the port is read from the app state itself, as the last
    // test of this group shows.
    GlobalData::appData().proxyPort = QString::fromUtf8(c.stored);
    ConfigTransformerService service = transformer();

    const Json out = parsed(service.transformConfig(
        QStringLiteral(R"({"port":1,"mixed-port":2,"socks-port":3,"rules":[]})")));

    // port and socks-port are gone and mixed-port takes the stored port, or 7892 when the stored
    // text is not a port.
    EXPECT_EQ(out, (Json{{"mixed-port", c.mixedPort}, {"rules", Json::array()}, {"secret", kSecret}}));
    EXPECT_EQ(service.proxyPort().toStdString(), c.storedAfter);
    EXPECT_EQ(GlobalData::appData().proxyPort.toStdString(), c.storedAfter);
    // A save is pending only when the stored text changed. "080" becomes "80" and is saved, while
    // "20080" stays as it is and is not.
    EXPECT_EQ(GlobalData::hasPendingSave(), std::string(c.stored) != c.storedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, ConfigTransformerPortTest,
    ::testing::Values(
        PortCase{"20080", 20080, "20080"}, PortCase{"1", 1, "1"}, PortCase{"65535", 65535, "65535"},
        PortCase{"080", 80, "80"}, PortCase{"+443", 443, "443"}, PortCase{"abc", 7892, "7892"},
        PortCase{"", 7892, "7892"}, PortCase{" 8080", 7892, "7892"}, PortCase{"0x50", 7892, "7892"},
        // Outside 1 to 65535 is no port either.
        PortCase{"0", 7892, "7892"}, PortCase{"-1", 7892, "7892"}, PortCase{"65536", 7892, "7892"},
        PortCase{"99999999999999999999", 7892, "7892"}));

TEST_F(ConfigTransformerTest, SettingTheProxyPortSavesItInTheAppState) {
    ConfigTransformerService service = transformer();
    // 20080 is the app state's port after the reset.
    EXPECT_EQ(service.proxyPort(), QStringLiteral("20080"));
    service.setProxyPort(QStringLiteral("1080"));
    EXPECT_EQ(GlobalData::appData().proxyPort, QStringLiteral("1080"));
    EXPECT_TRUE(GlobalData::hasPendingSave());

    GlobalData::appData().proxyPort = QStringLiteral("3128");
    // A new service reports the changed app state, so the port lives there and not in the service.
    EXPECT_EQ(ConfigTransformerService().proxyPort(), QStringLiteral("3128"));
}

// TUN.

TEST_F(ConfigTransformerTest, RouteExclusionsTakeEachIpv4AddressOnceProxiesFirst) {
    // Mixes duplicates, an IPv6 address, a host name, a null server and two entries that are not
    // objects; only the text servers that are IPv4 count.
    const Json config = Json::parse(
        R"({"proxies":[{"server":"9.9.9.9"},{"server":"1.1.1.1"},{"server":"9.9.9.9"},
            {"server":"::1"},{"server":"dns.example"},{"server":null},[],"1.2.3.4"]})");
    EXPECT_EQ(ConfigTransformerService::collectTunRouteExcludes(config, QStringLiteral("1.1.1.1")),
              (QStringList{QStringLiteral("9.9.9.9/32"), QStringLiteral("1.1.1.1/32")}));
    EXPECT_EQ(ConfigTransformerService::collectTunRouteExcludes(config, QStringLiteral("8.8.8.8")),
              (QStringList{QStringLiteral("9.9.9.9/32"), QStringLiteral("1.1.1.1/32"),
                           QStringLiteral("8.8.8.8/32")}));
    // proxies that is not a list, together with no backend, gives an empty list.
    EXPECT_EQ(ConfigTransformerService::collectTunRouteExcludes(Json::parse(R"({"proxies":{}})"),
                                                                std::nullopt),
              QStringList());
}

TEST_F(ConfigTransformerTest, TheBackendIsExcludedOnlyWhenItsEndpointIsAnIpv4Address) {
    const QString input =
        QStringLiteral(R"({"tun":{"enable":true},"proxies":[{"server":"10.1.1.1"}]})");
    const auto excludesWith = [&](const QString& endpoint) {
        ApiEndpointResolver::setCandidatesForTesting({endpoint});
        ConfigTransformerService service = transformer();
        return parsed(service.transformConfig(input))["tun"]["route-exclude-address"];
    };
    // The port and path are dropped and only the endpoint's host becomes a /32 entry. A host name,
    // a bracketed IPv6 host or unparsable text adds nothing.
    EXPECT_EQ(excludesWith(QStringLiteral("https://192.0.2.1:8443/api")),
              Json::parse(R"(["10.1.1.1/32","192.0.2.1/32"])"));
    EXPECT_EQ(excludesWith(QStringLiteral("https://api.example")),
              Json::parse(R"(["10.1.1.1/32"])"));
    EXPECT_EQ(excludesWith(QStringLiteral("https://[2001:db8::1]")),
              Json::parse(R"(["10.1.1.1/32"])"));
    EXPECT_EQ(excludesWith(QStringLiteral("not a url at all ::")),
              Json::parse(R"(["10.1.1.1/32"])"));
}

TEST(ConfigTransformerIpv4Test, AcceptsFourPartsOfZeroTo255) {
    // Leading zeros pass while each part has at most three digits and a value of 255 or less;
    // "1.2.3.0255" fails on its four digits, though its value is 255.
    for (const char* address : {"0.0.0.0", "255.255.255.255", "1.2.3.4", "010.001.0.00"}) {
        EXPECT_TRUE(ConfigTransformerService::isIpv4(QString::fromUtf8(address))) << address;
    }
    for (const char* address :
         {"1.2.3", "1.2.3.4.5", "1.2.3.256", "1.2.3.0255", "1..3.4", "1.2.3.", "a.b.c.d",
          "1.2.3.4 ", "", "2001:db8::1", "1.2.3.4/32", "1.2.3.-1"}) {
        EXPECT_FALSE(ConfigTransformerService::isIpv4(QString::fromUtf8(address))) << address;
    }
}

// Split tunnelling.

TEST_F(ConfigTransformerTest, WebsitesThatAreNotHostNamesAreSkippedAndKept) {
    // Each entry but the first carries a comma, control character, blank, line separator or
    // nothing at all, so none of them is a host name.
    const Sites stored = {QStringLiteral("ok.example"),
                          QStringLiteral("a.example,DIRECT"),
                          QStringLiteral("b.example\nMATCH"),
                          QStringLiteral(" c.example"),
                          QStringLiteral("d.example\t"),
                          QStringLiteral("e\x01.example"),
                          QString(),
                          QStringLiteral("f.example\u2028")};
    useSplitTunnel(1, stored, {});
    ConfigTransformerService service = transformer();

    const Json out =
        parsed(service.transformConfig(QStringLiteral(R"({"rules":["MATCH,PROXY"]})")));

    // Only the valid site becomes a rule, placed ahead of the server's own MATCH rule.
    EXPECT_EQ(out["rules"], Json::parse(R"(["DOMAIN,ok.example,DIRECT","MATCH,PROXY"])"));
    // The stored list is not cleaned, so the user's invalid entries stay for them to see.
    EXPECT_EQ(GlobalData::appData().bypassSiteList, stored);
    EXPECT_EQ(
        logLines(QStringLiteral("Skipped split-tunnelling website")),
        (QStringList{
            QStringLiteral(R"(WARN [VPN] Skipped split-tunnelling website "a.example,DIRECT": )"
                           "not a host name"),
            QStringLiteral(R"(WARN [VPN] Skipped split-tunnelling website "b.example\nMATCH": )"
                           "not a host name"),
            QStringLiteral(R"(WARN [VPN] Skipped split-tunnelling website " c.example": )"
                           "not a host name"),
            QStringLiteral(R"(WARN [VPN] Skipped split-tunnelling website "d.example\t": )"
                           "not a host name"),
            QStringLiteral(R"(WARN [VPN] Skipped split-tunnelling website "e\u0001.example": )"
                           "not a host name"),
            QStringLiteral(R"(WARN [VPN] Skipped split-tunnelling website "": not a host name)"),
            // The log escapes what JSON leaves as it is: no text can end a line of it.
            QStringLiteral(R"(WARN [VPN] Skipped split-tunnelling website "f.example\u2028": )"
                           "not a host name")}));
}

// A request names an international domain by its ASCII form, so that is what a rule must name;
// the stored list keeps what the user typed.
TEST_F(ConfigTransformerTest, InternationalWebsitesEnterTheRulesInTheirAsciiForm) {
    const Sites stored = {QStringLiteral("m\u00fcnchen.de"), QStringLiteral("B\u00fccher.Example"),
                          QStringLiteral("plain.example")};
    useSplitTunnel(1, stored, {});
    ConfigTransformerService service = transformer();

    const Json clash =
        parsed(service.transformConfig(QStringLiteral(R"({"rules":["MATCH,PROXY"]})")));
    // Each site is placed at the head of the rules, so the list's last site comes first. Mixed
    // case is folded, so "Bücher.Example" becomes xn--bcher-kva.example.
    EXPECT_EQ(clash["rules"], Json::parse(R"(["DOMAIN,plain.example,DIRECT",)"
                                          R"("DOMAIN,xn--bcher-kva.example,DIRECT",)"
                                          R"("DOMAIN,xn--mnchen-3ya.de,DIRECT","MATCH,PROXY"])"));
    const Json singBox =
        parsed(service.transformConfig(QStringLiteral(R"({"route":{"rules":[]}})")));
    // In the sing-box form the domains keep the stored order, all in one rule.
    EXPECT_EQ(singBox["route"]["rules"][0]["domain"],
              Json::parse(R"(["xn--mnchen-3ya.de","xn--bcher-kva.example","plain.example"])"));
    EXPECT_EQ(GlobalData::appData().bypassSiteList, stored);
}

TEST_F(ConfigTransformerTest, SingBoxGetsNoDomainRuleWhenNoWebsiteIsAHostName) {
    useSplitTunnel(1, {QStringLiteral("a b"), QStringLiteral("c,d")}, {});
    ConfigTransformerService service = transformer();
    const Json out = parsed(service.transformConfig(QStringLiteral(R"({"route":{"rules":[]}})")));
    // No valid site and no tags, so neither a domain rule nor a rule_set entry is added.
    EXPECT_EQ(out["route"], Json::parse(R"({"rules":[]})"));
}

TEST_F(ConfigTransformerTest, OtherModesLeaveTheRulesAlone) {
    // Only modes 1 and 2 change the rules; the services below still add their other patches.
    for (const qint64 mode : {0, 3, -1}) {
        useSplitTunnel(mode, {QStringLiteral("a.example")}, {QStringLiteral("ai")},
                       {QStringLiteral("b.example")}, {QStringLiteral("ai")});
        ConfigTransformerService service = transformer();
        EXPECT_EQ(parsed(service.transformConfig(
                      QStringLiteral(R"({"rules":["MATCH,DIRECT"]})")))["rules"],
                  Json::parse(R"(["MATCH,DIRECT"])"))
            << mode;
        EXPECT_EQ(
            parsed(service.transformConfig(QStringLiteral(R"({"route":{"rules":[]}})")))["route"],
            Json::parse(R"({"rules":[]})"))
            << mode;
    }
}

// Built-in rule sets and their files.

TEST(ConfigTransformerRuleSetTest, ListsTheFifteenRuleSetsInThePickersOrder) {
    // Each row pairs a picker name and icon with the rule-set data the sing-box form receives.
    const auto rows = ConfigTransformerService::rawRuleSet();
    QStringList tags;
    for (const RuleSetRow& row : rows) {
        tags.append(row.data.tag);
        EXPECT_EQ(row.data.type, QStringLiteral("local"));
        EXPECT_EQ(row.data.format, QStringLiteral("binary"));
    }
    EXPECT_EQ(
        tags,
        QStringList({QStringLiteral("microsoft"), QStringLiteral("apple"), QStringLiteral("google"),
                     QStringLiteral("games"), QStringLiteral("gfw"), QStringLiteral("netflix"),
                     QStringLiteral("disney"), QStringLiteral("max"), QStringLiteral("primeVideo"),
                     QStringLiteral("appletv"), QStringLiteral("youtube"), QStringLiteral("TikTok"),
                     QStringLiteral("bilibili"), QStringLiteral("ai"),
                     QStringLiteral("telegramip")}));
    EXPECT_EQ(rows[8].icon, QStringLiteral("prime_video.png"));
    EXPECT_EQ(rows[8].name, QStringLiteral("PrimeVideo"));
    // The name and icon differ in case and spelling from the tag, and the file path is lower case.
    // Paths are not always tag plus .srs; other tests use microsoft-cn.srs and games-cn.srs.
    EXPECT_EQ(
        rows[8].data.toJson(),
        Json::parse(
            R"({"tag":"primeVideo","type":"local","format":"binary","path":"primevideo.srs"})"));
    EXPECT_EQ(rows[14].data.path, QStringLiteral("telegramip.srs"));
}

TEST(ConfigTransformerRuleSetTest, BundledFilesAreEmptyRuleSetsOfTheCoresFormat) {
    for (const RuleSetRow& row : ConfigTransformerService::rawRuleSet()) {
        const QByteArray bytes =
            test::readFile(ConfigTransformerService::kBundledAssetRoot +
                           ConfigTransformerService::kSrsAssetFolder + row.data.path);
        // "SRS", format version 1, then a zlib stream that holds the rule count.
        ASSERT_TRUE(bytes.startsWith(QByteArrayLiteral("SRS\x01"))) << row.data.path.toStdString();
        const QByteArray stream = bytes.mid(4);
        // qUncompress wants the expected length as four big-endian bytes in front of the zlib
        // stream; a length of 1 is given here.
        QByteArray sized(4, '\0');
        sized[3] = 1;
        // The stream must inflate to exactly one zero byte, meaning a rule set with no rules.
        EXPECT_EQ(qUncompress(sized + stream), QByteArray(1, '\0')) << row.data.path.toStdString();
    }
}

TEST_F(ConfigTransformerTest, InitSrsCopiesEveryRuleFileIntoTheRuntimeFolder) {
    // Starts from an empty folder, so only the files placed below are there before initSrs.
    QDir(_runtimeDir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(_runtimeDir));
    const auto asset = [](const char* file) {
        return test::readFile(QStringLiteral(":/assets/core/srs/") + QLatin1String(file));
    };
    const auto put = [this](const char* file, const QByteArray& bytes) {
        QFile out(_runtimeDir + u'/' + QLatin1String(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    // lstat looks at the link itself and not its target. A missing file gives inode 0.
    const auto inode = [this](const char* file) {
        struct stat info {};
        const QByteArray path = QFile::encodeName(_runtimeDir + u'/' + QLatin1String(file));
        return ::lstat(path.constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    // What an earlier start or someone else left in the copies' places.
    put("ai.srs", "an older copy that is much longer than the bundled file");
    // One byte short of the asset, so a size or content check must catch it.
    put("google.srs", asset("google.srs").chopped(1));
    // Already identical, so its inode must survive the copying.
    put("apple-cn.srs", asset("apple-cn.srs"));
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("outside"));
    QFile(outside).open(QIODevice::WriteOnly);
    // A link to a file outside the folder must end up replaced by a real copy while the outside
    // file stays empty.
    ASSERT_TRUE(QFile::link(outside, _runtimeDir + QStringLiteral("/netflix.srs")));
    const ino_t sameBefore = inode("apple-cn.srs");

    ConfigTransformerService service = transformer();
    test::runTask(service.initSrs());

    for (const RuleSetRow& row : ConfigTransformerService::rawRuleSet()) {
        const QString copy = _runtimeDir + u'/' + row.data.path;
        EXPECT_EQ(test::readFile(copy),
                  test::readFile(QStringLiteral(":/assets/core/srs/") + row.data.path))
            << row.data.path.toStdString();
        EXPECT_FALSE(QFileInfo(copy).isSymLink()) << row.data.path.toStdString();
    }
    // A copy that is already the asset is not written again; nothing is written through a link.
    EXPECT_EQ(inode("apple-cn.srs"), sameBefore);
    EXPECT_EQ(test::readFile(outside), QByteArray());
}

TEST_F(ConfigTransformerTest, InitSrsCreatesAMissingRuntimeFolderForItsOwnerOnly) {
    QDir(_runtimeDir).removeRecursively();
    ConfigTransformerService service = transformer();
    test::runTask(service.initSrs());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(_runtimeDir).constData(), &info), 0);
    // Only the permission bits are compared; the file-type bits in st_mode are masked off.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(_runtimeDir + QStringLiteral("/google.srs")));
}

TEST_F(ConfigTransformerTest, InitSrsStopsAtAMissingAssetAndKeepsWhatItCopied) {
    // Assets of the first two rows only.
    QTemporaryDir assets;
    ASSERT_TRUE(QDir().mkpath(assets.path() + QStringLiteral("/assets/core/srs")));
    // The fake assets hold their own names as content, so the copies can be told apart from the
    // bundled ones.
    for (const char* file : {"microsoft-cn.srs", "apple-cn.srs"}) {
        QFile asset(assets.path() + QStringLiteral("/assets/core/srs/") + QLatin1String(file));
        ASSERT_TRUE(asset.open(QIODevice::WriteOnly));
        asset.write(file);
    }
    // A google tag in mode 1, so the sing-box form gets a rule_set entry below.
    useSplitTunnel(1, {}, {QStringLiteral("google")});
    ConfigTransformerService service = transformer(assets.path());

    EXPECT_THAT(initSrsError(service),
                ::testing::StartsWith(
                    QStringLiteral(
                        "the rule-set asset \"%1/assets/core/srs/google.srs\" could not be read: ")
                        .arg(assets.path())
                        .toStdString()));

    // Files copied before the failure stay in place; copying is not undone.
    EXPECT_EQ(test::readFile(_runtimeDir + QStringLiteral("/apple-cn.srs")), "apple-cn.srs");
    // The third row fails, so it and every later row, down to telegramip, are never written.
    EXPECT_FALSE(QFileInfo::exists(_runtimeDir + QStringLiteral("/google.srs")));
    EXPECT_FALSE(QFileInfo::exists(_runtimeDir + QStringLiteral("/telegramip.srs")));
    // The routes point at the runtime folder all the same.
    const Json out = parsed(service.transformConfig(QStringLiteral(R"({"route":{"rules":[]}})")));
    EXPECT_EQ(out["route"]["rule_set"][0]["path"],
              json::toUtf8(_runtimeDir + QStringLiteral("/google.srs")));
}

TEST_F(ConfigTransformerTest, InitSrsReportsAFileItCannotWrite) {
    // A folder standing where games-cn.srs should go makes that write fail.
    ASSERT_TRUE(QDir().mkpath(_runtimeDir + QStringLiteral("/games-cn.srs/in-the-way")));
    ConfigTransformerService service = transformer();
    EXPECT_THAT(initSrsError(service),
                ::testing::StartsWith(
                    QStringLiteral("the rule-set file \"%1/games-cn.srs\" could not be written: ")
                        .arg(_runtimeDir)
                        .toStdString()));
    // google.srs comes before games-cn.srs in the rows, so it was copied before the failure.
    EXPECT_TRUE(QFileInfo::exists(_runtimeDir + QStringLiteral("/google.srs")));
    EXPECT_FALSE(QFileInfo::exists(_runtimeDir + QStringLiteral("/proxy.srs")));
}

}  // namespace
}  // namespace tolvex
