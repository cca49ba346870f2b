#include "common/log_text.h"

#include <gtest/gtest.h>

#include "common/held_secrets.h"
#include "support/qt_printers.h"

namespace tolvex {
namespace {

struct Case {
    const char* name;
    QString text;
    QString expected;
};

void expectEachCleaned(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logSafeText(c.text), c.expected);
    }
}

TEST(LogTextTest, AddressesLoseTheirSecretPartsAndSecretValuesAreMasked) {
    expectEachCleaned({
        {"Qt's warning of an address it could not open",
         QStringLiteral("Unable to detect a web browser to launch "
                        "'https://news.example/news/asia?token=s3cr3t&lang=en'"),
         QStringLiteral("Unable to detect a web browser to launch "
                        "'https://news.example/news/asia'")},
        {"user info and fragment",
         QStringLiteral("GET https://ann:pw@api.example:8443/v1/user#code=s3cr3t done"),
         QStringLiteral("GET https://api.example:8443/v1/user done")},
        {"several addresses, each on its own",
         QStringLiteral("from http://a.example/x?k=1 to myapp://cb?code=s3cr3t."),
         QStringLiteral("from http://a.example/x to myapp://cb")},
        {"a query without an address", QStringLiteral("/v1/message?uid=7&token=s3cr3t&page=2"),
         QStringLiteral("/v1/message?uid=7&token=***&page=2")},
        {"JSON text", QStringLiteral(R"({"token":"s3cr3t","id":7,"password": "hunter2"})"),
         QStringLiteral(R"({"token":"***","id":7,"password": "***"})")},
        {"node credentials", QStringLiteral(R"({"uuid":"0b8f","auth-str":"s3cr3t","psk":"k"})"),
         QStringLiteral(R"({"uuid":"***","auth-str":"***","psk":"***"})")},
        {"a header in an error page",
         QStringLiteral("echo: Authorization: Bearer s3cr3t.tok; Host: api.example"),
         QStringLiteral("echo: Authorization: Bearer ***; Host: api.example")},
        {"a credential without its header's name",
         QStringLiteral("sent Bearer s3cr3t-tok and Basic plan"),
         QStringLiteral("sent Bearer *** and Basic plan")},
        {"keys that hold a secret's name", QStringLiteral("access_token=s3cr3t, clientSecret: x1"),
         QStringLiteral("access_token=***, clientSecret: ***")},
        {"a value cut off inside its quotes", QStringLiteral(R"({"id":1,"token":"s3cr3)"),
         QStringLiteral(R"({"id":1,"token":"***)")},
        {"the app's own lines stay as they are",
         QStringLiteral("[HTTP] POST request failed: /v1/user/login: bad response on POST "
                        "https://api.example/v1/user/login: HTTP status 500; retry 2 of 3"),
         QStringLiteral("[HTTP] POST request failed: /v1/user/login: bad response on POST "
                        "https://api.example/v1/user/login: HTTP status 500; retry 2 of 3")},
        {"prose that names a secret without a value",
         QStringLiteral("Received 401 Unauthorized, clearing token"),
         QStringLiteral("Received 401 Unauthorized, clearing token")},
    });
}

TEST(LogTextTest, HeadersAndKeysOfEveryShapeThatCarryASecret) {
    expectEachCleaned({
        {"a tab after Bearer", QStringLiteral("sent Bearer\ts3cr3t-tok"),
         QStringLiteral("sent Bearer\\t***")},
        {"Authorization with another scheme",
         QStringLiteral(R"(Authorization: Digest username="ann", response="6629fae4")"),
         QStringLiteral("Authorization: Digest ***")},
        {"Authorization without a scheme", QStringLiteral("authorization=s3cr3t"),
         QStringLiteral("authorization=***")},
        {"a proxy's Authorization", QStringLiteral("Proxy-Authorization: Basic YW5uOnB3"),
         QStringLiteral("Proxy-Authorization: Basic ***")},
        {"the field ends at its line",
         QStringLiteral("Authorization: Negotiate s3 cr3t\nHost: api.example"),
         QStringLiteral("Authorization: Negotiate ***\\nHost: api.example")},
        {"cookies", QStringLiteral("Cookie: sid=s3cr3t; theme=dark"),
         QStringLiteral("Cookie: ***")},
        {"a cookie set", QStringLiteral("Set-Cookie: sid=s3cr3t; Path=/; HttpOnly"),
         QStringLiteral("Set-Cookie: ***")},
        {"sign-in and signing keys",
         QStringLiteral("jwt=eyJh.eyJz.c2ln code=4/0Ad key: k3y sign=a1b2"),
         QStringLiteral("jwt=*** code=*** key: *** sign=***")},
        {"node credentials in every spelling",
         QStringLiteral(R"({"pre-shared-key":"psk1","short-id":"0a1b","preSharedKey":"psk2",)"
                        R"("short_id":"2c3d","public-key":"pub"})"),
         QStringLiteral(R"({"pre-shared-key":"***","short-id":"***","preSharedKey":"***",)"
                        R"("short_id":"***","public-key":"pub"})")},
        {"an e-mail code, but not a status code",
         QStringLiteral(R"({"code":"1234"} {"code":0} status code: 401 (Unauthorized))"),
         QStringLiteral(R"({"code":"***"} {"code":0} status code: 401 (Unauthorized))")},
        {"keys that only hold those words stay",
         QStringLiteral("country_code=DE, keyboard: us, design=flat"),
         QStringLiteral("country_code=DE, keyboard: us, design=flat")},
    });
}

// The secrets the app holds are masked by their value, wherever a text quotes them.
class HeldSecretsTest : public ::testing::Test {
protected:
    void TearDown() override { HeldSecrets::resetForTesting(); }
};

TEST_F(HeldSecretsTest, AHeldSecretIsMaskedWhereNoKeyNamesIt) {
    const QString webToken = QStringLiteral("wt-9f8e7d6c5b4a");
    HeldSecrets::remember(HeldSecrets::Kind::webToken, webToken);
    HeldSecrets::remember(HeldSecrets::Kind::nodeCredential, QStringLiteral("n0de/pass+word"));
    const QString launch = QStringLiteral("Unable to detect a web browser to launch '");
    expectEachCleaned({
        // Qt quotes the link decoded; the address ends at the blank, the query is past it.
        {"a blank in the link's path",
         launch + QStringLiteral("https://pay.example/top up?plan=1&t=") + webToken +
             QStringLiteral("&mylang=en'"),
         launch + QStringLiteral("https://pay.example/top up?plan=1&t=***&mylang=en'")},
        {"a quote in the link's path",
         launch + QStringLiteral("https://pay.example/o'clock?t=") + webToken + u'\'',
         launch + QStringLiteral("https://pay.example/o'clock?t=***'")},
        {"the query after the address", QStringLiteral("opened /top-up ?t=") + webToken,
         QStringLiteral("opened /top-up ?t=***")},
        {"anywhere in a word", QStringLiteral("x") + webToken + QStringLiteral("y"),
         QStringLiteral("x***y")},
        {"percent-encoded in a link", QStringLiteral("?p=n0de%2Fpass%2Bword&x=1"),
         QStringLiteral("?p=***&x=1")},
        {"a text without one stays", QStringLiteral("wt-9f8e7d6c5b4 is not it"),
         QStringLiteral("wt-9f8e7d6c5b4 is not it")},
    });
}

TEST_F(HeldSecretsTest, ShortValuesAreNotMaskedEverywhereAndTheLongestGoesFirst) {
    using Kind = HeldSecrets::Kind;
    HeldSecrets::remember(Kind::sessionToken, QStringLiteral("ab"));
    HeldSecrets::remember(Kind::webToken, QString(HeldSecrets::kMinLength - 1, u'q'));
    HeldSecrets::remember(Kind::nodeCredential, QStringLiteral("tok-12"));
    HeldSecrets::remember(Kind::controllerSecret, QStringLiteral("tok-12-longer"));
    EXPECT_EQ(logSafeText(QStringLiteral("a tab, qqqqq, tok-12-longer, tok-12.")),
              QStringLiteral("a tab, qqqqq, ***, ***."));
}

TEST_F(HeldSecretsTest, WhenFullTheOldestLetGoGoesAndWhatTheAppHoldsStays) {
    using Kind = HeldSecrets::Kind;
    // Remembered first, and the app still holds it: weeks of web tokens must not push it out.
    HeldSecrets::remember(Kind::sessionToken, QStringLiteral("session-secret"));
    HeldSecrets::remember(Kind::webToken, QStringLiteral("first-secret"));
    for (qsizetype i = 0; i < HeldSecrets::kMaxKept; ++i) {
        HeldSecrets::remember(Kind::webToken, QStringLiteral("later-%1").arg(i));
        // Let go, but held again now and then: it counts as new.
        HeldSecrets::remember(Kind::nodeCredential, QStringLiteral("kept-secret"));
        HeldSecrets::remember(Kind::nodeCredential, QStringLiteral("credential-now"));
    }
    const QString last = QStringLiteral("later-%1").arg(HeldSecrets::kMaxKept - 1);
    EXPECT_EQ(logSafeText(QStringLiteral("session-secret first-secret later-0 kept-secret ") +
                          last + QStringLiteral(" credential-now")),
              QStringLiteral("*** first-secret later-0 *** *** ***"));
}

TEST(LogTextTest, ControlCharactersAndLineBreaksAreEscaped) {
    expectEachCleaned({
        {"a forged line",
         QStringLiteral("version 2.0\n[2025-03-07T14:05:09.123] INFO VPN started successfully"),
         QStringLiteral("version 2.0\\n[2025-03-07T14:05:09.123] INFO VPN started successfully")},
        {"carriage return and tab", QStringLiteral("a\r\tb"), QStringLiteral("a\\r\\tb")},
        {"escape and NUL",
         QStringLiteral("a") + QChar(0x1B) + QStringLiteral("[2J") + QChar(0) + QStringLiteral("b"),
         QStringLiteral("a\\u001B[2J\\u0000b")},
        {"C1 and Unicode line breaks",
         QStringLiteral("a") + QChar(0x85) + QChar(0x2028) + QChar(0x2029) + QStringLiteral("b"),
         QStringLiteral("a\\u0085\\u2028\\u2029b")},
        {"an address ends at a line break", QStringLiteral("https://a.example/p\n?token=s3cr3t"),
         QStringLiteral("https://a.example/p\\n?token=***")},
        {"other scripts stay", QStringLiteral("Grüße 日本 😀"), QStringLiteral("Grüße 日本 😀")},
    });
}

}  // namespace
}  // namespace tolvex
