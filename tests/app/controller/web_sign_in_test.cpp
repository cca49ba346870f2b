/*
 * Tests the web sign-in for Google and Apple. The first tests cover the pure helpers: the
 * authorization addresses, recognising the callback redirect, addresses trimmed for logging,
 * parameters read from the redirect, random states, PKCE and placeholder emails, and reading the
 * token reply. The completion tests follow a redirect to its end against a local server that
 * serves as the token endpoint, plus the backend that the base fixture records. SetUp installs a
 * config aimed at that server through setForTesting and TearDown removes it, so
 * WebSignInConfig::current() returns the local origin only inside each test.
 */
#include "controller/web_sign_in.h"

#include <memory>
#include <set>

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include "generated/l10n.h"
#include "support/controllers/sign_in_test_base.h"

namespace tolvex {
namespace {

using test::ScriptedReply;
using test::StandInJson;
using test::waitUntil;

// Path of the Google code exchange under googleTokenOrigin; the completion tests script replies on
// it and count the requests it receives.
constexpr char kToken[] = "/oauth2/v4/token";

// Aims all three provider origins at one origin, so a single local server can answer both
// authorization and token requests. The default origin is never contacted by the pure address
// tests.
WebSignInConfig testConfig(
    const QString& providerOrigin = QStringLiteral("https://accounts.test")) {
    WebSignInConfig config;
    config.productOrigin = QStringLiteral("https://tolvex.com");
    config.googleClientId = QStringLiteral("client-7.apps.example");
    config.googleClientSecret = QStringLiteral("TEST-secret_value");
    config.googleAuthorizationOrigin = QUrl(providerOrigin);
    config.googleTokenOrigin = QUrl(providerOrigin);
    config.appleAuthorizationOrigin = QUrl(providerOrigin);
    return config;
}

// The expected strings fix both the order and the encoding of every parameter. The redirect_uri is
// productOrigin plus "/loginCallback", fully percent-encoded. Apple's client_id comes out fixed,
// because testConfig sets none for Apple.
TEST(WebSignInAddressTest, TheAuthorisationAddressesCarryTheirParametersInOrder) {
    const WebSignInConfig config = testConfig();
    EXPECT_EQ(googleAuthorizationUrl(config, QStringLiteral("st-1"), QStringLiteral("ch_2"))
                  .toString(QUrl::FullyEncoded),
              QStringLiteral("https://accounts.test/o/oauth2/v2/auth?response_type=code"
                             "&client_id=client-7.apps.example"
                             "&redirect_uri=https%3A%2F%2Ftolvex.com%2FloginCallback&scope=email"
                             "&state=st-1&code_challenge=ch_2&code_challenge_method=S256"));
    EXPECT_EQ(appleAuthorizationUrl(config, QStringLiteral("st-3")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://accounts.test/auth/authorize?response_type=code+id_token"
                             "&client_id=com.tolvex.mac"
                             "&redirect_uri=https%3A%2F%2Ftolvex.com%2FloginCallback"
                             "&state=st-3&response_mode=fragment"));
    // Form encoding turns a space into '+' and percent-encodes '&', '=' and '+', while '~' stays
    // as it is. So "a b" becomes "a+b" and "x&y=z+~" becomes "x%26y%3Dz%2B~".
    EXPECT_EQ(formEncode({{QStringLiteral("a b"), QStringLiteral("x&y=z+~")}}),
              QByteArray("a+b=x%26y%3Dz%2B~"));
}

// A match needs the scheme and host in any case, the default port 443 written or left out, and
// exactly the path "/loginCallback" in its own case. Any query or fragment is ignored.
TEST(WebSignInAddressTest, ARedirectIsTheCallbackItselfAndNothingThatLooksLikeIt) {
    const QUrl callback(QStringLiteral("https://tolvex.com/loginCallback"));
    struct Case {
        const char* address;
        bool redirect;
    };
    // The false cases are look-alikes. A user-info prefix moves the real host to evil.example. The
    // callback text inside another address's path or query does not count, and neither does a
    // longer or lower-cased path.
    const Case cases[] = {
        {"https://tolvex.com/loginCallback?code=1&state=2", true},
        {"https://tolvex.com/loginCallback#code=1&state=2", true},
        {"https://TOLVEX.com:443/loginCallback", true},
        {"HTTPS://tolvex.com/loginCallback", true},
        {"https://tolvex.com:8443/loginCallback", false},
        {"http://tolvex.com/loginCallback", false},
        {"https://tolvex.net/loginCallback", false},
        {"https://tolvex.com.evil/loginCallback", false},
        {"https://tolvex.com@evil.example/loginCallback", false},
        {"https://evil.example/https://tolvex.com/loginCallback", false},
        {"https://evil.example/?next=https://tolvex.com/loginCallback", false},
        {"https://tolvex.com/loginCallback/more", false},
        {"https://tolvex.com/loginCallbackX", false},
        {"https://tolvex.com/logincallback", false},
        {"https://tolvex.com/", false},
        {"about:blank", false},
    };
    // SCOPED_TRACE names the failing address, since all cases share one assertion.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isSignInRedirect(QUrl(QString::fromLatin1(c.address)), callback), c.redirect);
    }
}

// Only scheme, host and path survive, so codes, tokens and passwords written in the address never
// reach the log.
TEST(WebSignInAddressTest, LoggedAddressesLoseQueryFragmentAndUserInformation) {
    EXPECT_EQ(loggableAddress(QUrl(QStringLiteral(
                  "https://user:pw@tolvex.com/loginCallback?code=secret#id_token=secret"))),
              QStringLiteral("https://tolvex.com/loginCallback"));
}

// Parameters are read from the query when present, otherwise from the fragment. "4%2F0A+b" must
// come back as "4/0A b", so both the percent-escape and the '+' are decoded.
TEST(WebSignInAddressTest, RedirectParametersComeFromTheQueryOrTheFragment) {
    const QUrlQuery query = redirectParameters(
        QUrl(QStringLiteral("https://tolvex.com/loginCallback?code=4%2F0A+b&state=s")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
              QStringLiteral("4/0A b"));
    const QUrlQuery fragment = redirectParameters(
        QUrl(QStringLiteral("https://tolvex.com/loginCallback#code=c&id_token=i&state=s")));
    EXPECT_EQ(fragment.queryItemValue(QStringLiteral("id_token")), QStringLiteral("i"));
}

TEST(WebSignInSecretsTest, StatesAndPkceAreFreshAndTheChallengeIsS256) {
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(Pkce::challengeOf(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // Forty-three base64url characters without padding carry 258 bits, enough for 32 random bytes.
    const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    std::set<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const WebSignInAttempt google = WebSignInAttempt::google(testConfig());
        EXPECT_TRUE(base64Url.match(google.state()).hasMatch()) << google.state().toStdString();
        EXPECT_TRUE(base64Url.match(google.pkce().verifier).hasMatch());
        EXPECT_EQ(google.pkce().challenge, Pkce::challengeOf(google.pkce().verifier));
        seen.insert(google.state());
        seen.insert(google.pkce().verifier);
        seen.insert(WebSignInAttempt::apple(testConfig()).state());
    }
    // Fifty rounds with three values each give 150 entries, so no state, verifier or Apple state
    // may repeat across all of them.
    EXPECT_EQ(seen.size(), 150u);
}

TEST(WebSignInSecretsTest, ThePlaceholderEmailIsTenLettersAtTolvex) {
    const QRegularExpression shape(QStringLiteral("^[a-z]{10}@Tolvex$"));
    std::set<QChar> letters;
    for (int i = 0; i < 200; ++i) {
        const QString email = generateRandomEmail();
        ASSERT_TRUE(shape.match(email).hasMatch()) << email.toStdString();
        // Ten letters plus the seven characters of "@Tolvex" make 17.
        EXPECT_EQ(email.size(), 17);
        // Only the first ten characters, the random letters, are collected.
        letters.insert(email.begin(), email.begin() + 10);
    }
    // Every letter turns up in 2000 draws, "a" and "z" included.
    EXPECT_EQ(letters.size(), 26u);
}

TEST(WebSignInTokenReplyTest, OnlyA200WithAJsonObjectIsUsed) {
    const GoogleTokens tokens =
        readGoogleTokenReply(200, R"({"id_token": "idt", "access_token": "act", "x": 1})");
    EXPECT_EQ(tokens.idToken, QStringLiteral("idt"));
    EXPECT_EQ(tokens.accessToken, QStringLiteral("act"));
    // A JSON object whose id_token is not a string yields empty fields rather than an error.
    const GoogleTokens none = readGoogleTokenReply(200, R"({"id_token": 5})");
    EXPECT_TRUE(none.idToken.isEmpty());
    EXPECT_TRUE(none.accessToken.isEmpty());

    struct Case {
        int status;
        const char* body;
        const char* says;
    };
    // Each failure must throw, with a message naming either the HTTP status or the missing JSON
    // object.
    const Case failures[] = {
        {400, R"({"error": "invalid_grant"})", "HTTP 400"},
        {302, "", "HTTP 302"},
        {200, "<html>id_token</html>", "JSON object"},
        {200, R"(["id_token"])", "JSON object"},
        {200, "", "JSON object"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.body);
        try {
            readGoogleTokenReply(c.status, c.body);
            // Reached only when the reply was accepted without a throw.
            ADD_FAILURE() << "accepted";
        } catch (const WebSignInError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromLatin1(c.says)))
                << error.message().toStdString();
            // Two bodies contain "id_token", so this check shows the message never echoes the
            // reply body.
            EXPECT_FALSE(error.message().contains(QStringLiteral("id_token")));
        }
    }
}

// The redirect's road on from the window: the state check, the code exchange at a stand-in
// token endpoint, and the sign-in body at the stand-in backend.
class WebSignInCompletionTest : public test::SignInTestBase {
protected:
    void SetUp() override {
        SignInTestBase::SetUp();
        // The server must listen before its origin, and with it the port, is known for the config.
        ASSERT_TRUE(_provider.listen());
        WebSignInConfig::setForTesting(testConfig(_provider.origin()));
    }
    void TearDown() override {
        // Removes the override so later tests do not inherit the local origin.
        WebSignInConfig::setForTesting(std::nullopt);
        SignInTestBase::TearDown();
    }

    static QUrl callback(const QString& parameters) {
        return QUrl(QStringLiteral("https://tolvex.com/loginCallback") + parameters);
    }
    // "google" and "mac" are the loginType values the two providers send to the backend.
    QList<test::RecordedRequest> webSignIns() const { return signIns({"google", "mac"}); }
    // Completes `attempt` and waits until the toasts or the backend have heard of it.
    void complete(const WebSignInAttempt& attempt, const QUrl& redirect) {
        // Runs the completion task to its end before the test inspects requests, toasts or the
        // log.
        test::runTask(attempt.complete(redirect));
    }

    test::StandInBackend _provider;
};

TEST_F(WebSignInCompletionTest, AGoogleRedirectExchangesItsCodeWithPkceAndSignsIn) {
    // One scripted token reply carrying both an id token and an access token.
    _provider.route(kToken, {ScriptedReply::json({{"id_token", "idt"}, {"access_token", "act"}})});
    const WebSignInAttempt attempt = WebSignInAttempt::google(WebSignInConfig::current());
    complete(attempt, callback(QStringLiteral("?state=") + attempt.state() +
                               QStringLiteral("&code=4%2F0Acode&scope=email")));

    const auto exchanges = _provider.requestsTo(kToken);
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_EQ(exchanges[0].method, "POST");
    EXPECT_EQ(exchanges[0].header("content-type"), "application/x-www-form-urlencoded");
    // Parameter order is fixed, and the code keeps its encoding from the redirect. The verifier
    // sent here must be the one whose challenge went into the authorization address, checked
    // below.
    EXPECT_EQ(exchanges[0].body,
              "client_id=client-7.apps.example"
              "&redirect_uri=https%3A%2F%2Ftolvex.com%2FloginCallback"
              "&grant_type=authorization_code&code=4%2F0Acode&client_secret=TEST-secret_value"
              "&code_verifier=" +
                  attempt.pkce().verifier.toLatin1());
    // Straight to the provider: the backend's session token and device stay out of it.
    EXPECT_FALSE(exchanges[0].header("authorization").has_value());
    EXPECT_FALSE(exchanges[0].header("device").has_value());
    EXPECT_TRUE(attempt.authorizationUrl().toString().contains(
        QStringLiteral("code_challenge=") + Pkce::challengeOf(attempt.pkce().verifier)));

    // The backend sign-in can arrive after the completion task ends, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return !webSignIns().isEmpty(); }));
    const StandInJson body = webSignIns()[0].jsonBody();
    EXPECT_EQ(body["loginType"], "google");
    // The Google id token is sent as account, the access token as password, and a random
    // placeholder as email.
    EXPECT_EQ(body["account"], "idt");
    EXPECT_EQ(body["password"], "act");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z]{10}@Tolvex$"))
                    .match(QString::fromStdString(body["email"].get<std::string>()))
                    .hasMatch());
    // Nothing of the code or the secret in the log.
    EXPECT_FALSE(logText().contains(QStringLiteral("0Acode")));
    EXPECT_FALSE(logText().contains(QStringLiteral("TEST-secret")));
}

// The person is told in their language what to do; the log keeps what went wrong.
TEST_F(WebSignInCompletionTest, AGoogleRedirectThatFailsAnyCheckSignsNobodyIn) {
    struct Case {
        const char* name;
        QString parameters;
        ScriptedReply tokenReply;
        bool exchanged;
        // A pointer to the S member that yields the expected toast, called on the German texts
        // below.
        QString (S::*toast)() const;
        const char* logged;
    };
    // One attempt serves every case. Its state stays valid throughout, so each failure comes only
    // from the case's parameters or token reply.
    const WebSignInAttempt attempt = WebSignInAttempt::google(WebSignInConfig::current());
    const QString state = QStringLiteral("state=") + attempt.state();
    const ScriptedReply tokens = ScriptedReply::json({{"id_token", "idt"}});
    const Case cases[] = {
        {"another state", QStringLiteral("?state=forged&code=c"), tokens, false,
         &S::googleSignInFailed, "did not belong to this sign-in"},
        {"no state", QStringLiteral("?code=c"), tokens, false, &S::googleSignInFailed,
         "did not belong to this sign-in"},
        {"refused by the user", QStringLiteral("?error=access_denied&") + state, tokens, false,
         &S::googleSignInNotCompleted, "not completed (access_denied)"},
        // The provider checks the PKCE verifier against the challenge it was sent.
        {"verifier refused", QStringLiteral("?code=c&") + state,
         ScriptedReply::json({{"error", "invalid_grant"}}, 400), true, &S::googleSignInFailed,
         "HTTP 400"},
        {"not JSON", QStringLiteral("?code=c&") + state, ScriptedReply::text("<html>busy</html>"),
         true, &S::googleSignInFailed, "JSON object"},
    };
    // With the German locale, the toast must equal the localized text rather than any fixed
    // English string.
    _texts.setLocale(AppLocale(QStringLiteral("de")));
    const S texts = S::of(&_texts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Toasts, recorded requests and the token route are reset per case, so counts and toasts
        // belong to that case alone.
        _toasts.clear();
        _provider.clearRequests();
        _provider.route(kToken, {c.tokenReply});
        complete(attempt, callback(c.parameters));
        // The code is exchanged only after the state matched and no error parameter came back.
        EXPECT_EQ(_provider.requestsTo(kToken).size(), c.exchanged ? 1 : 0);
        EXPECT_EQ(_toasts, std::vector<QString>{(texts.*c.toast)()});
        // Each failure is logged exactly once, with its reason.
        EXPECT_EQ(logText().count(QStringLiteral("google sign-in failed: ")), 1)
            << logText().toStdString();
        EXPECT_TRUE(logText().contains(QString::fromLatin1(c.logged))) << logText().toStdString();
        clearLog();
    }
    // No case, even with a state that matched, reaches the backend.
    EXPECT_TRUE(webSignIns().isEmpty());
}

TEST_F(WebSignInCompletionTest, ATokenServiceOutOfReachIsToldApart) {
    // A port nothing listens on.
    _provider.close();
    // The server is closed, and the config is set again so the token origin keeps pointing at the
    // port nobody now listens on.
    WebSignInConfig::setForTesting(testConfig(_provider.origin()));
    const WebSignInAttempt attempt = WebSignInAttempt::google(WebSignInConfig::current());
    complete(attempt, callback(QStringLiteral("?code=c&state=") + attempt.state()));
    // A connection failure gets its own toast, distinct from googleSignInFailed.
    EXPECT_EQ(_toasts, std::vector<QString>{S::of(&_texts).googleSignInUnreachable()});
    EXPECT_TRUE(logText().contains(QStringLiteral("could not be reached")))
        << logText().toStdString();
}

TEST_F(WebSignInCompletionTest, AnAppleRedirectSignsInOnlyWithItsOwnState) {
    const WebSignInAttempt attempt = WebSignInAttempt::apple(WebSignInConfig::current());
    // Apple returns its parameters in the fragment.
    complete(attempt, callback(QStringLiteral("#code=c-1&id_token=i-1&state=forged")));
    QTest::qWait(50);  // that no sign-in comes only a time can show
    EXPECT_TRUE(webSignIns().isEmpty());

    // With no token exchange, Apple's code goes as account and its id token as password.
    complete(attempt, callback(QStringLiteral("#code=c-1&id_token=i-1&state=") + attempt.state()));
    ASSERT_TRUE(waitUntil([&] { return !webSignIns().isEmpty(); }));
    const StandInJson body = webSignIns()[0].jsonBody();
    EXPECT_EQ(body["loginType"], "mac");
    EXPECT_EQ(body["account"], "c-1");
    EXPECT_EQ(body["password"], "i-1");
    // Toasts were not cleared after the forged redirect, so this also shows that the forged Apple
    // state raised no toast.
    EXPECT_TRUE(_toasts.empty());
}

}  // namespace
}  // namespace tolvex
