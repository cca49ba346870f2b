/*
 * Tests CoreControllerSettings::fromConfig, which reads the mixed port and the controller's
 * address and secret from a JSON configuration, then builds request URIs and an Authorization
 * header from them. Each call reads its configuration alone. Missing or non-string keys fall back
 * to the loopback on port 9090 with no secret. Listen-all hosts and localhost become a loopback
 * address. Host names, missing ports and port 0 throw invalid_argument, and so does a secret that
 * cannot go into a header. Reading a secret also makes the app log mask it from then on.
 */
#include "channel/core_controller_settings.h"

#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/app_logger.h"
#include "common/held_secrets.h"
#include "support/logged_test.h"
#include "support/qt_printers.h"

namespace tolvex {
namespace {

using CoreControllerSettingsTest = test::LoggedTest;

TEST_F(CoreControllerSettingsTest, TheMixedPortIsAWholePortNumber) {
    struct Case {
        const char* config;
        std::optional<quint16> mixedPort;
    };
    // Only a JSON integer from 1 to 65535 counts as a port. Zero, 65536, a fraction, a quoted
    // number and a missing key all give nullopt.
    const Case cases[] = {
        {R"({"mixed-port":7890})", 7890},   {"{}", std::nullopt},
        {R"({"mixed-port":1})", 1},         {R"({"mixed-port":0})", std::nullopt},
        {R"({"mixed-port":65535})", 65535}, {R"({"mixed-port":65536})", std::nullopt},
        {R"({"mixed-port":7890.5})", std::nullopt}, {R"({"mixed-port":"7890"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        EXPECT_EQ(CoreControllerSettings::fromConfig(QString::fromUtf8(c.config)).mixedPort(),
                  c.mixedPort);
    }
}

// Each configuration is read as the core and the daemon read it, whatever came before: an
// address or secret kept from an earlier one is one the daemon never checked.
TEST_F(CoreControllerSettingsTest, EachConfigurationIsReadAloneAsTheCoreReadsIt) {
    // An empty authorization string means no header is expected at all.
    struct Case {
        const char* config;
        const char* uri;  // of "/version"
        const char* authorization;
    };
    // Key order, traced through the cases: external-controller is read first, and if it is null,
    // external_controller is read. externalController and externalControllerSecret are also
    // accepted, and a null secret falls back to external-controller-secret. The address is
    // trimmed, but the secret is kept exactly as written, so " s " gives "Bearer  s ". Top-level
    // Clash keys win over experimental.clash_api member by member, so a top address can pair with
    // a nested secret, and the reverse.
    const Case cases[] = {
        {"{}", "http://127.0.0.1:9090/version", ""},
        {R"({"secret":"only-a-secret"})", "http://127.0.0.1:9090/version", "Bearer only-a-secret"},
        {R"({"external-controller":"  127.0.0.1:9191  ","secret":" s "})",
         "http://127.0.0.1:9191/version", "Bearer  s "},
        {R"({"external-controller":"   ","secret":7})", "http://127.0.0.1:9090/version", ""},
        {R"({"external-controller":9191})", "http://127.0.0.1:9090/version", ""},
        {R"({"external-controller":null,"external_controller":"127.0.0.1:9292","secret":""})",
         "http://127.0.0.1:9292/version", ""},
        {R"({"externalController":"https://10.0.0.2:9443","externalControllerSecret":"x"})",
         "https://10.0.0.2:9443/version", "Bearer x"},
        {R"({"secret":null,"external-controller-secret":"y"})", "http://127.0.0.1:9090/version",
         "Bearer y"},
        // The sing-box form; the Clash keys at the top come first, member by member.
        {R"({"experimental":{"clash_api":{"external_controller":"127.0.0.1:9393","secret":"sb"}}})",
         "http://127.0.0.1:9393/version", "Bearer sb"},
        {R"({"external-controller":"127.0.0.1:9494","experimental":{"clash_api":{"external_controller":"127.0.0.1:9393","secret":"sb"}}})",
         "http://127.0.0.1:9494/version", "Bearer sb"},
        {R"({"secret":"top","experimental":{"clash_api":{"external_controller":"127.0.0.1:9393","secret":"sb"}}})",
         "http://127.0.0.1:9393/version", "Bearer top"},
        {R"({"experimental":{"clash_api":{"external_controller":null}}})",
         "http://127.0.0.1:9090/version", ""},
        {R"({"experimental":{"clash_api":"127.0.0.1:9393"}})", "http://127.0.0.1:9090/version", ""},
        // Where the core listens, not where to connect: the loopback is asked.
        {R"({"external-controller":":9090"})", "http://127.0.0.1:9090/version", ""},
        {R"({"external-controller":"0.0.0.0:9091"})", "http://127.0.0.1:9091/version", ""},
        {R"({"external-controller":"[::]:9092"})", "http://127.0.0.1:9092/version", ""},
        {R"({"external-controller":"http://0.0.0.0:9093/ui"})", "http://127.0.0.1:9093/version",
         ""},
        {R"({"external-controller":"LOCALHOST:9094"})", "http://127.0.0.1:9094/version", ""},
        {R"({"external-controller":"[::1]:9095"})", "http://[::1]:9095/version", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const CoreControllerSettings settings =
            CoreControllerSettings::fromConfig(QString::fromUtf8(c.config));
        // A scheme written in the address, such as https, is kept. A path in the address, such as
        // /ui, gives way to the path asked for.
        EXPECT_EQ(settings.uri(QStringLiteral("/version")).toString(), QString::fromUtf8(c.uri));
        const auto headers = settings.headers();
        // An empty secret gives no header, not an empty Authorization value.
        if (*c.authorization == '\0') {
            EXPECT_TRUE(headers.isEmpty());
        } else {
            EXPECT_EQ(headers.size(), 1);
            EXPECT_EQ(headers.value("Authorization"), QByteArray(c.authorization));
        }
    }
}

// The connect fails before anything is sent, saying what is wrong and quoting nothing of the
// configuration but the address.
TEST_F(CoreControllerSettingsTest, AControllerThatCannotBeReadFailsClearly) {
    struct Case {
        const char* config;
        const char* error;
    };
    const QString asked = QStringLiteral("; give an IP address and port such as 127.0.0.1:9090");
    // YAML fails as invalid JSON at byte 1, and an array fails as no object. Host names are
    // refused, including ip6-localhost and an address with user info. A missing or out-of-range
    // port reads as no port, and port 0 as leaving the port to the core.
    const Case cases[] = {
        {"external-controller: 127.0.0.1:9400",
         "where the core's controller listens cannot be read from the configuration: not valid "
         "JSON at byte 1: "},
        {"[1,2]",
         "where the core's controller listens cannot be read from the configuration: it is no "
         "JSON object"},
        {R"({"external-controller":"example.com:9090"})",
         "the core controller's address \"example.com:9090\" in the configuration names a host by "
         "name"},
        {R"({"experimental":{"clash_api":{"external_controller":"ip6-localhost:9090"}}})",
         "the core controller's address \"ip6-localhost:9090\" in the configuration names a host "
         "by name"},
        {R"({"external-controller":"http://user@127.0.0.1:9090"})",
         "the core controller's address \"http://user@127.0.0.1:9090\" in the configuration names "
         "a host by name"},
        {R"({"external-controller":"127.0.0.1"})",
         "the core controller's address \"127.0.0.1\" in the configuration names no port"},
        {R"({"external-controller":"127.0.0.1:65536"})",
         "the core controller's address \"127.0.0.1:65536\" in the configuration names no port"},
        {R"({"external-controller":"127.0.0.1:0"})",
         "the core controller's address \"127.0.0.1:0\" in the configuration leaves the port to "
         "the core"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        try {
            CoreControllerSettings::fromConfig(QString::fromUtf8(c.config));
            ADD_FAILURE() << "read";
        } catch (const std::invalid_argument& e) {
            const QString message = QString::fromUtf8(e.what());
            // Only the start is compared, because the parser's own description follows the byte
            // offset.
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.error))) << e.what();
            // Only the messages about the address end with the hint showing an accepted form.
            if (message.startsWith(QLatin1String("the core controller's address"))) {
                EXPECT_TRUE(message.endsWith(asked)) << e.what();
            }
        }
    }
}

TEST_F(CoreControllerSettingsTest, ASecretNoHeaderCanCarryFails) {
    // CR LF, NUL and a non-ASCII character are written as JSON escapes. Each must be refused in
    // both the top-level and the clash_api forms, so no secret can split or break the header.
    for (const char* secret : {R"(k\r\nX-Injected: 1)", R"(k\u0000x)", R"(k\u00e9)"}) {
        SCOPED_TRACE(secret);
        for (const QString& form :
             {QStringLiteral(R"({"external-controller":"127.0.0.1:9400","secret":"%1"})"),
              QStringLiteral(
                  R"({"experimental":{"clash_api":{"external_controller":"127.0.0.1:9400","secret":"%1"}}})")}) {
            EXPECT_THROW(CoreControllerSettings::fromConfig(form.arg(QString::fromUtf8(secret))),
                         std::invalid_argument);
        }
    }
}

TEST_F(CoreControllerSettingsTest, TheSecretIsMaskedInTheLogFromThenOn) {
    // The call is made only for its side effect: once the secret is read, any later log line, here
    // one marked as from the core, shows it as ***.
    CoreControllerSettings::fromConfig(QStringLiteral(R"({"secret":"ctl-s3cr3t"})"));
    AppLogger::core(QStringLiteral("the core echoed ctl-s3cr3t"));
    EXPECT_TRUE(logText().contains(QStringLiteral("INFO [CORE] the core echoed ***\n")))
        << logText().toStdString();
    // Called so the secret held here does not carry over into later tests in the same process.
    HeldSecrets::resetForTesting();
}

}  // namespace
}  // namespace tolvex
