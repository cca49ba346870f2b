#include "services/node_auth_credential.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace tolvex {
namespace {

QDateTime utcMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Reading a credential.

struct ReadCase {
    const char* reply;
    qint64 nodeId;
    const char* password;
    const char* username;
    std::optional<qint64> expiresAtMs;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.reply;
}

class NodeAuthCredentialReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(NodeAuthCredentialReadTest, ReadsWhatItCanAndDefaultsTheRest) {
    const ReadCase& c = GetParam();
    const auto credential = NodeAuthCredential::fromJson(Json::parse(c.reply));
    EXPECT_EQ(credential.nodeId, c.nodeId);
    EXPECT_EQ(credential.password, QString::fromUtf8(c.password));
    EXPECT_EQ(credential.username, QString::fromUtf8(c.username));
    ASSERT_EQ(credential.expiresAt.has_value(), c.expiresAtMs.has_value());
    if (c.expiresAtMs) {
        EXPECT_EQ(*credential.expiresAt, utcMs(*c.expiresAtMs));
        EXPECT_EQ(credential.expiresAt->timeSpec(), Qt::UTC);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, NodeAuthCredentialReadTest,
    ::testing::Values(
        ReadCase{R"({"nodeId":12,"password":"pw","username":"u","expireTime":1700000000000})", 12,
                 "pw", "u", 1700000000000},
        // The snake-case keys, numbers as text.
        ReadCase{R"({"node_id":"34","password":"pw","expire_time":"1700000000000"})", 34, "pw", "",
                 1700000000000},
        // A null camel-case key gives way to the snake-case one.
        ReadCase{R"({"nodeId":null,"node_id":5,"expireTime":null,"expire_time":2000})", 5, "", "",
                 2000},
        // Reals are cut toward zero.
        ReadCase{R"({"nodeId":7.9,"expireTime":1500.7})", 7, "", "", 1500},
        ReadCase{R"({"nodeId":-3.9})", -3, "", "", std::nullopt},
        // Texts that are not integers, and other types.
        ReadCase{R"({"nodeId":"7a","password":5,"username":["u"],"expireTime":"soon"})", 0, "", "",
                 std::nullopt},
        ReadCase{R"({"nodeId":true,"expireTime":{}})", 0, "", "", std::nullopt},
        ReadCase{R"({"nodeId":"+8","expireTime":" 5"})", 8, "", "", std::nullopt},
        // No expiry at or below zero.
        ReadCase{R"({"password":"pw","expireTime":0})", 0, "pw", "", std::nullopt},
        ReadCase{R"({"password":"pw","expireTime":-5})", 0, "pw", "", std::nullopt},
        ReadCase{R"({"expireTime":-1e30})", 0, "", "", std::nullopt},
        ReadCase{R"({"nodeId":1e30})", 0, "", "", std::nullopt},
        // Anything but an object is the empty credential.
        ReadCase{R"([{"nodeId":1,"password":"pw"}])", 0, "", "", std::nullopt},
        ReadCase{R"("pw")", 0, "", "", std::nullopt}, ReadCase{"null", 0, "", "", std::nullopt}));

TEST(NodeAuthCredentialTest, AnExpiryPastTheLatestPointInTimeFailsTheRead) {
    for (const char* reply :
         {R"({"expireTime":8640000000000001})", R"({"expireTime":1e30})",
          R"({"expireTime":18446744073709551615})", R"({"expire_time":"9000000000000000000"})"}) {
        EXPECT_THROW(NodeAuthCredential::fromJson(Json::parse(reply)), std::out_of_range) << reply;
    }
    EXPECT_EQ(
        NodeAuthCredential::fromJson(Json::parse(R"({"expireTime":8640000000000000})")).expiresAt,
        utcMs(NodeAuthCredential::kLatestExpiryMs));
}

TEST(NodeAuthCredentialTest, NeedsARefreshFromFiveMinutesBeforeItsExpiry) {
    const QDateTime expiry = utcMs(1'700'000'000'000);
    const NodeAuthCredential expiring{
        .nodeId = 1, .password = QStringLiteral("pw"), .expiresAt = expiry};
    EXPECT_FALSE(expiring.needsRefresh(expiry.addSecs(-5 * 60).addMSecs(-1)));
    EXPECT_TRUE(expiring.needsRefresh(expiry.addSecs(-5 * 60)));
    EXPECT_TRUE(expiring.needsRefresh(expiry.addDays(1)));

    const NodeAuthCredential lasting{.nodeId = 1, .password = QStringLiteral("pw")};
    EXPECT_FALSE(lasting.needsRefresh(utcMs(NodeAuthCredential::kLatestExpiryMs)));
    EXPECT_TRUE(lasting.isValid());
    EXPECT_FALSE(NodeAuthCredential{}.isValid());
}

// Putting the password in and taking it out again.

// A configuration with the first proxy's password at %1 and the second proxy's name at %2.
// Nested options, values that merely contain the placeholder, entries that are not objects and
// everything outside "proxies" hold the placeholder too, and must keep it.
QString configWith(const char* password, const char* secondName) {
    return QStringLiteral(
               R"({"proxies":[)"
               R"({"name":"JP","type":"trojan","server":"1.2.3.4","password":"%1",)"
               R"("port":443,"udp":true,"plugin-opts":{"password":"TOL_NODE_AUTH_TOKEN"},)"
               R"("note":"see TOL_NODE_AUTH_TOKEN"},)"
               R"("TOL_NODE_AUTH_TOKEN",)"
               R"({"name":"%2","type":"ss","password":"%1"}],)"
               R"("secret":"TOL_NODE_AUTH_TOKEN"})")
        .arg(QLatin1String(password), QLatin1String(secondName));
}

const QString kConfig = configWith(kNodeAuthPlaceholder, "s3cr3t");

TEST(NodeAuthRewriteTest, InjectionAndRedactionRoundTrip) {
    const NodeAuthCredential credential{.nodeId = 3, .password = QStringLiteral("s3cr3t")};
    ASSERT_TRUE(configContainsNodeAuthPlaceholder(kConfig));

    const QString injected = injectNodeAuthToken(kConfig, credential);
    EXPECT_EQ(injected, configWith("s3cr3t", "s3cr3t"));

    // The name that equals the live password goes as well.
    EXPECT_EQ(redactNodeAuthForDisk(injected, credential.password),
              configWith(kNodeAuthRedacted, kNodeAuthRedacted));
    // Without a live password only the placeholder goes.
    EXPECT_EQ(redactNodeAuthForDisk(kConfig), configWith(kNodeAuthRedacted, "s3cr3t"));
    EXPECT_EQ(redactNodeAuthForDisk(kConfig, QString()), configWith(kNodeAuthRedacted, "s3cr3t"));
    // A text the core was given with the placeholder left in: nothing to put back.
    EXPECT_EQ(redactNodeAuthForDisk(kConfig, credential.password),
              configWith(kNodeAuthRedacted, kNodeAuthRedacted));
}

TEST(NodeAuthRewriteTest, TextsWithNothingToRewriteComeBackByteForByte) {
    const NodeAuthCredential credential{.nodeId = 3, .password = QStringLiteral("s3cr3t")};
    const QString spaced = QStringLiteral(
        "{ \"proxies\": [ {\"password\": \"plain\", \"n\": 1.50}, {\"nested\": "
        "{\"password\": \"TOL_NODE_AUTH_TOKEN\"}} ] }");
    const QString singBox =
        QStringLiteral(R"({"outbounds":[{"type":"trojan","password":"TOL_NODE_AUTH_TOKEN"}]})");
    const QString notJson = QStringLiteral("password: TOL_NODE_AUTH_TOKEN");
    const QString proxiesNotAList = QStringLiteral(R"({"proxies":"TOL_NODE_AUTH_TOKEN"})");

    for (const QString& text :
         {spaced, singBox, notJson, proxiesNotAList, QStringLiteral("[\"TOL_NODE_AUTH_TOKEN\"]")}) {
        EXPECT_EQ(injectNodeAuthToken(text, credential), text);
        EXPECT_EQ(redactNodeAuthForDisk(text, credential.password), text);
        EXPECT_EQ(redactNodeAuthForDisk(text), text);
    }
    // No placeholder and no live password: not even decoded.
    EXPECT_EQ(redactNodeAuthForDisk(QStringLiteral("{\"proxies\":[{\"password\":\"x\"}]} ")),
              QStringLiteral("{\"proxies\":[{\"password\":\"x\"}]} "));
    // A credential without a password injects nothing.
    EXPECT_EQ(injectNodeAuthToken(kConfig, NodeAuthCredential{.nodeId = 3}), kConfig);
    EXPECT_FALSE(configContainsNodeAuthPlaceholder(QStringLiteral("TOL_NODE_AUTH_TOKE")));
}

}  // namespace
}  // namespace tolvex
