/*
 * Tests logSafeText, the cleaning applied to text before it is logged. Addresses must lose query,
 * fragment and user info. The values of keys and headers that name a secret become ***. Control,
 * line-break and direction characters are escaped. Values remembered through HeldSecrets are
 * masked in every encoded, split, cut-off or case-changed form the cases list. Rows go through
 * expectEachCleaned, each compared whole with its expected output. HeldSecretsTest resets
 * HeldSecrets after each test so remembered values do not carry into the next.
 */
#include "common/log_text.h"

#include <gtest/gtest.h>

#include "common/held_secrets.h"
#include "support/qt_printers.h"

namespace tolvex {
namespace {

// One row: a name for the trace, the input to logSafeText, and the exact expected output.
struct Case {
    const char* name;
    QString text;
    QString expected;
};

// EXPECT_EQ keeps going, so every row is checked and each failure names its row.
void expectEachCleaned(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logSafeText(c.text), c.expected);
    }
}

// Addresses keep scheme, host, port and path, and a trailing '.' after one stays. A bare query
// keeps its other keys and masks only token's value. Lines without a query or a secret-naming key
// pass unchanged, even when they mention a token.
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

// The value after Authorization's scheme is masked up to the end of its line, and the line break
// itself is escaped. A cookie header loses its whole value. A quoted "code" is masked, but a
// numeric code and "status code: 401" stay. Words that merely contain code, key or sign stay,
// while public-key stays as well.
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
    // Clears every remembered value so each test starts holding none.
    void TearDown() override { HeldSecrets::resetForTesting(); }
};

// A held value is masked inside any word ("x***y") and in percent-encoded form. A text one
// character short of the value, not at the end of the line, stays.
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

// Each form a text may give a held secret, as links, JSON, headers and wrapped output carry
// it, with the four kinds the app holds once signed in and connected.
TEST_F(HeldSecretsTest, EveryFormOfAHeldSecretIsMasked) {
    using Kind = HeldSecrets::Kind;
    // All four kinds are held at once, so each row may be masked by any of them.
    const QString session = QStringLiteral("demo-session-7Hq2/xZ+k9");
    HeldSecrets::remember(Kind::sessionToken, session);
    HeldSecrets::remember(Kind::webToken, QStringLiteral("wt-9f8e7d6c5b4a"));
    HeldSecrets::remember(Kind::nodeCredential, QStringLiteral("n0de/pass+word"));
    HeldSecrets::remember(Kind::controllerSecret, QStringLiteral("ctl-s3cr3t"));
    // Base64 of the UTF-8 bytes. In "Basic YTp***Q==", "a:" fills two bytes, so the third
    // character carries ':' and the session's first bits together and stays unmasked.
    const auto base64 = [](const QString& text) {
        return QString::fromLatin1(text.toUtf8().toBase64());
    };
    // Invisible characters placed inside a held value must not keep it from being masked.
    const QChar zeroWidth(0x200B);
    const QChar softHyphen(0x00AD);
    // The characters at the edges of a Base64 form also hold bits of the bytes around it.
    expectEachCleaned({
        {"as it is", QStringLiteral("echo ") + session, QStringLiteral("echo ***")},
        {"percent-encoded, upper-case hex", QStringLiteral("t=demo-session-7Hq2%2FxZ%2Bk9&x"),
         QStringLiteral("t=***&x")},
        {"percent-encoded, lower-case hex", QStringLiteral("t=demo-session-7Hq2%2fxZ%2bk9&x"),
         QStringLiteral("t=***&x")},
        {"every character encoded", QStringLiteral("p %6e%30%64%65%2F%70%61%73%73%2B%77%6F%72%64"),
         QStringLiteral("p ***")},
        {"encoded twice", QStringLiteral("next=demo-session-7Hq2%252FxZ%252Bk9 done"),
         QStringLiteral("next=*** done")},
        {"form-encoded, a blank as +", QStringLiteral("body n0de/pass%2Bword and n0de%2Fpass+word"),
         QStringLiteral("body *** and ***")},
        {"JSON-escaped slash", QStringLiteral(R"({"v":"n0de\/pass+word"})"),
         QStringLiteral(R"({"v":"***"})")},
        {"JSON unicode escapes", QStringLiteral(R"({"v":"n0de/pass+word"})"),
         QStringLiteral(R"({"v":"***"})")},
        {"Base64", QStringLiteral("blob ") + base64(session) + QStringLiteral(" end"),
         QStringLiteral("blob ***k= end")},
        {"Base64 inside a longer text's, two bytes in",
         QStringLiteral("Basic ") + base64(QStringLiteral("a:") + session),
         QStringLiteral("Basic YTp***Q==")},
        {"Base64 inside a longer text's, six bytes in",
         QStringLiteral("device ") + base64(QStringLiteral("{\"t\":\"") + session + u'"'),
         QStringLiteral("device eyJ0Ijoi***ki")},
        {"URL-safe Base64",
         QStringLiteral("state ") +
             base64(session).replace(u'+', u'-').replace(u'/', u'_').remove(u'='),
         QStringLiteral("state ***k")},
        {"a line break inside", QStringLiteral("wrapped demo-sess\nion-7Hq2/xZ+k9 ok"),
         QStringLiteral("wrapped *** ok")},
        {"a CR LF inside", QStringLiteral("wrapped wt-9f8e7\r\nd6c5b4a ok"),
         QStringLiteral("wrapped *** ok")},
        {"an escaped line break inside", QStringLiteral(R"({"v":"ctl-s3\ncr3t"})"),
         QStringLiteral(R"({"v":"***"})")},
        {"another case", QStringLiteral("WT-9F8E7D6C5B4A and Ctl-S3CR3T"),
         QStringLiteral("*** and ***")},
        {"a zero-width space inside", QStringLiteral("wt-9f8e") + zeroWidth +
                                          QStringLiteral("7d6c5b4a"),
         QStringLiteral("***")},
        {"a soft hyphen inside", QStringLiteral("ctl-s3") + softHyphen + QStringLiteral("cr3t!"),
         QStringLiteral("***!")},
        {"cut off at the end of the text", QStringLiteral("server said: ") + session.first(9),
         QStringLiteral("server said: ***")},
        {"a short beginning at the end stays", QStringLiteral("nothing: demo-"),
         QStringLiteral("nothing: demo-")},
        {"ordinary words stay", QStringLiteral("the demo session of ctl was fine"),
         QStringLiteral("the demo session of ctl was fine")},
    });
}

// An encoded '=' after a secret-naming key masks the rest of the encoded run, which is why
// %26x%3D1 goes too. path and lang name no secret, so their encoded pairs stay.
TEST(LogTextTest, KeysThatNameASecretAlsoInLinksInsideLinks) {
    expectEachCleaned({
        {"an API key header", QStringLiteral("X-Api-Key: 7f3a9c"),
         QStringLiteral("X-Api-Key: ***")},
        {"API keys in other spellings", QStringLiteral("api_key=7f3a9c apiKey: 8d2b"),
         QStringLiteral("api_key=*** apiKey: ***")},
        {"tokens of every kind", QStringLiteral("refresh-token: r1 id_token=i2 x-auth-token: a3"),
         QStringLiteral("refresh-token: *** id_token=*** x-auth-token: ***")},
        {"an encoded separator", QStringLiteral("redirect=%2Fcb%3Faccess_token%3Ds3cr3t%26x%3D1"),
         QStringLiteral("redirect=%2Fcb%3Faccess_token%3D***")},
        {"encoded twice", QStringLiteral("next=id_token%253Ds3cr3t"),
         QStringLiteral("next=id_token%253D***")},
        {"an encoded separator of a key that holds none",
         QStringLiteral("path%3Dhome%26lang%3Den"), QStringLiteral("path%3Dhome%26lang%3Den")},
    });
}

// Values shorter than kMinLength are not masked, so "ab" stays inside "a tab". When one held value
// begins another, the longer is masked first, giving "***" rather than "***-longer".
TEST_F(HeldSecretsTest, ShortValuesAreNotMaskedEverywhereAndTheLongestGoesFirst) {
    using Kind = HeldSecrets::Kind;
    HeldSecrets::remember(Kind::sessionToken, QStringLiteral("ab"));
    HeldSecrets::remember(Kind::webToken, QString(HeldSecrets::kMinLength - 1, u'q'));
    HeldSecrets::remember(Kind::nodeCredential, QStringLiteral("tok-12"));
    HeldSecrets::remember(Kind::controllerSecret, QStringLiteral("tok-12-longer"));
    EXPECT_EQ(logSafeText(QStringLiteral("a tab, qqqqq, tok-12-longer, tok-12.")),
              QStringLiteral("a tab, qqqqq, ***, ***."));
}

// Each round remembers one more web token, replacing the one before. session-secret is never
// replaced and stays masked. first-secret and later-0 were replaced early, are dropped as the
// oldest, and pass unmasked. kept-secret is remembered again each round and stays. The last web
// token and credential-now are held now.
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
        {"the controls of the text's direction",
         QStringLiteral("ok") + QChar(0x202E) + QStringLiteral("txet") + QChar(0x2066) +
             QStringLiteral("x") + QChar(0x200F),
         QStringLiteral("ok\\u202Etxet\\u2066x\\u200F")},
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
