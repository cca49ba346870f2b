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

TEST_F(CoreControllerSettingsTest, TheMixedPortIsTheLatestConfigurationsOwn) {
    struct Step {
        const char* config;
        std::optional<quint16> mixedPort;
    };
    // One settings object through the steps: a configuration without a usable port has none.
    const Step steps[] = {
        {R"({"mixed-port":7890})", 7890}, {"{}", std::nullopt},
        {R"({"mixed-port":1})", 1},       {R"({"mixed-port":0})", std::nullopt},
        {R"({"mixed-port":65535})", 65535}, {R"({"mixed-port":65536})", std::nullopt},
        {R"({"mixed-port":7890})", 7890}, {R"({"mixed-port":7890.5})", std::nullopt},
        {R"({"mixed-port":"7890"})", std::nullopt},
    };
    CoreControllerSettings settings;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.config);
        settings.updateFrom(QString::fromUtf8(step.config));
        EXPECT_EQ(settings.mixedPort(), step.mixedPort);
    }
}

TEST_F(CoreControllerSettingsTest, EachConfigurationReplacesOnlyWhatItNames) {
    struct Step {
        const char* config;
        const char* uri;  // of "/version"
        const char* authorization;
    };
    // One settings object through the steps, as one process sees configurations arrive.
    const Step steps[] = {
        {"{}", "http://127.0.0.1:9090/version", ""},
        {R"({"external-controller":"  127.0.0.1:9191  ","secret":" s "})",
         "http://127.0.0.1:9191/version", "Bearer  s "},
        {R"({"mixed-port":7890})", "http://127.0.0.1:9191/version", "Bearer  s "},
        {R"({"external-controller":"   ","secret":7})", "http://127.0.0.1:9191/version",
         "Bearer  s "},
        {R"({"external-controller":9090})", "http://127.0.0.1:9191/version", "Bearer  s "},
        {R"({"external-controller":null,"external_controller":"127.0.0.1:9292","secret":""})",
         "http://127.0.0.1:9292/version", ""},
        {R"({"externalController":"https://10.0.0.2:9443","externalControllerSecret":"x"})",
         "https://10.0.0.2:9443/version", "Bearer x"},
        {R"({"secret":null,"external-controller-secret":"y"})", "https://10.0.0.2:9443/version",
         "Bearer y"},
        {R"([1,2])", "https://10.0.0.2:9443/version", "Bearer y"},
        {R"({"external-controller":":9090"})", "http://127.0.0.1:9090/version", "Bearer y"},
        {R"({"external-controller":"0.0.0.0:9091"})", "http://127.0.0.1:9091/version", "Bearer y"},
        {R"({"external-controller":"[::]:9092"})", "http://127.0.0.1:9092/version", "Bearer y"},
        {R"({"external-controller":"http://0.0.0.0:9093/ui"})", "http://127.0.0.1:9093/version",
         "Bearer y"},
        {R"({"external-controller":"localhost:9094"})", "http://127.0.0.1:9094/version",
         "Bearer y"},
    };
    CoreControllerSettings settings;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.config);
        settings.updateFrom(QString::fromUtf8(step.config));
        EXPECT_EQ(settings.uri(QStringLiteral("/version")).toString(), QString::fromUtf8(step.uri));
        const auto headers = settings.headers();
        if (*step.authorization == '\0') {
            EXPECT_TRUE(headers.isEmpty());
        } else {
            EXPECT_EQ(headers.size(), 1);
            EXPECT_EQ(headers.value("Authorization"), QByteArray(step.authorization));
        }
    }
    EXPECT_EQ(settings.uri(QString()).toString(), QStringLiteral("http://127.0.0.1:9094"));
}

TEST_F(CoreControllerSettingsTest, AConfigurationThatIsNotJsonIsLoggedAndChangesNothing) {
    CoreControllerSettings settings;
    settings.updateFrom(QStringLiteral(R"({"external-controller":"127.0.0.1:9300","secret":"k"})"));
    settings.updateFrom(QStringLiteral("external-controller: 127.0.0.1:9400"));
    EXPECT_EQ(settings.address(), QStringLiteral("127.0.0.1:9300"));
    EXPECT_EQ(settings.secret(), QStringLiteral("k"));
    const QString log = logText();
    EXPECT_TRUE(log.contains(
        QStringLiteral("ERROR [CORE] Failed to parse controller config, using defaults: ")))
        << log.toStdString();
}

TEST_F(CoreControllerSettingsTest, ASecretNoHeaderCanCarryFailsAndChangesNothing) {
    CoreControllerSettings settings;
    settings.updateFrom(QStringLiteral(R"({"external-controller":"127.0.0.1:9300","secret":"k"})"));
    for (const char* secret : {R"(k\r\nX-Injected: 1)", R"(k\u0000x)", R"(k\u00e9)"}) {
        SCOPED_TRACE(secret);
        const QString config = QStringLiteral(R"({"external-controller":"127.0.0.1:9400",)") +
                               QStringLiteral(R"("secret":")") + QString::fromUtf8(secret) +
                               QStringLiteral("\"}");
        EXPECT_THROW(settings.updateFrom(config), std::invalid_argument);
        EXPECT_EQ(settings.address(), QStringLiteral("127.0.0.1:9300"));
        EXPECT_EQ(settings.headers().value("Authorization"), QByteArray("Bearer k"));
    }
}

TEST_F(CoreControllerSettingsTest, TheSecretIsMaskedInTheLogFromThenOn) {
    CoreControllerSettings settings;
    settings.updateFrom(QStringLiteral(R"({"secret":"ctl-s3cr3t"})"));
    AppLogger::core(QStringLiteral("the core echoed ctl-s3cr3t"));
    EXPECT_TRUE(logText().contains(QStringLiteral("INFO [CORE] the core echoed ***\n")))
        << logText().toStdString();
    HeldSecrets::resetForTesting();
}

}  // namespace
}  // namespace tolvex
