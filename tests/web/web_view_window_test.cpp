#include "ui/web/web_view_window.h"

#include <memory>

#include <unistd.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "controller/web_sign_in.h"
#include "di/service_registry.h"
#include "fixture_paths.h"
#include "support/controllers/sign_in_test_base.h"
#include "ui/pages/login_page.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;
using test::StandInJson;
using test::waitUntil;

// Before the application exists: the web view needs a real display, and Chromium's sandbox
// refuses to run as root.
const bool kEnvironment = [] {
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    return true;
}();

// Never reached: the window stops at the redirect before loading it.
const QString kOrigin = QStringLiteral("https://sign-in.invalid");

QByteArray page(const QByteArray& script) {
    return "<!doctype html><html><body><p>Provider sign-in</p><script>" + script +
           "</script></body></html>";
}

// The provider's pages on 127.0.0.1 in a real web view; the user controller signs in at the
// stand-in backend.
class WebViewWindowTest : public test::SignInTestBase {
protected:
    void SetUp() override {
        SignInTestBase::SetUp();
        WebViewWindow::setModuleForTesting(QString::fromLatin1(test::fixtures::webViewModule));
        ASSERT_TRUE(_provider.listen());
        WebSignInConfig config;
        config.productOrigin = kOrigin;
        config.googleClientId = QStringLiteral("web-test.apps.example");
        config.googleClientSecret = QStringLiteral("web-test-secret");
        config.googleAuthorizationOrigin = QUrl(_provider.origin());
        config.googleTokenOrigin = QUrl(_provider.origin());
        config.appleAuthorizationOrigin = QUrl(_provider.origin());
        WebSignInConfig::setForTesting(config);

        // What an earlier sign-in left in the web view's folder.
        ASSERT_TRUE(QDir().mkpath(WebViewWindow::dataFolder()));
        QFile marker(markerPath());
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        _entry = std::make_unique<LoginPage>();
        _entry->show();
    }
    void TearDown() override {
        WebViewWindow::closeAll();
        WebViewWindow::setModuleForTesting({});
        _entry.reset();
        WebSignInConfig::setForTesting(std::nullopt);
        SignInTestBase::TearDown();
    }

    static QString markerPath() {
        return QDir(WebViewWindow::dataFolder()).filePath(QStringLiteral("earlier-sign-in"));
    }
    void press(const char* button) {
        auto* target = _entry->findChild<QAbstractButton*>(QString::fromLatin1(button));
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton);
    }
    std::optional<StandInJson> webSignIn() const {
        const auto found = signIns({"google", "mac"});
        return found.isEmpty() ? std::nullopt : std::optional(found[0].jsonBody());
    }

    test::StandInBackend _provider;
    std::unique_ptr<LoginPage> _entry;
};

TEST_F(WebViewWindowTest, GoogleSignsInThroughTheProvidersRedirectAndTheTokenEndpoint) {
    // The authorisation page moves on to a page whose server redirects to the callback, with
    // the state the app sent.
    _provider.route("/o/oauth2/v2/auth",
                    {ScriptedReply::text(page("location.href = '/approve';"), 200, "text/html")});
    QString challenge;
    QObject::connect(
        &_provider, &test::StandInBackend::requestReceived,
        [&](const test::RecordedRequest& request) {
            if (request.pathWithoutQuery() != "/o/oauth2/v2/auth") {
                return;
            }
            const QUrlQuery query(
                QString::fromLatin1(request.path.mid(request.path.indexOf('?') + 1)));
            challenge = query.queryItemValue(QStringLiteral("code_challenge"));
            _provider.route(
                "/approve",
                {ScriptedReply::redirect(kOrigin + QStringLiteral("/loginCallback?code=") +
                                         QStringLiteral("4%2Fweb-code&scope=email&state=") +
                                         query.queryItemValue(QStringLiteral("state")))});
        });
    _provider.route("/oauth2/v4/token",
                    {ScriptedReply::json(
                        {{"id_token", "web-id-token"}, {"access_token", "web-access-token"}})});

    press("continueWithGoogle");
    EXPECT_TRUE(WebViewWindow::isOpen());
    // Every Google attempt starts signed out: the folder went before the window's data opened.
    EXPECT_FALSE(QFile::exists(markerPath()));
    ASSERT_TRUE(waitUntil([&] { return webSignIn().has_value(); }, 60s));

    EXPECT_FALSE(WebViewWindow::isOpen());
    const StandInJson body = *webSignIn();
    EXPECT_EQ(body["account"], "web-id-token");
    EXPECT_EQ(body["password"], "web-access-token");
    const auto exchanges = _provider.requestsTo("/oauth2/v4/token");
    ASSERT_EQ(exchanges.size(), 1);
    const QUrlQuery form(QString::fromLatin1(exchanges[0].body));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
              QStringLiteral("4/web-code"));
    EXPECT_FALSE(challenge.isEmpty());
    EXPECT_EQ(Pkce::challengeOf(form.queryItemValue(QStringLiteral("code_verifier"))), challenge);

    // The window loaded the provider's two pages; the callback it stopped at came by the
    // server's redirect. Nothing of what the redirect carried reached the log.
    EXPECT_EQ(_provider.requestsTo("/o/oauth2/v2/auth").size(), 1);
    EXPECT_EQ(_provider.requestsTo("/approve").size(), 1);
    const QString log = logText();
    for (const char* secret : {"web-code", "state=", "code_challenge", "web-test-secret",
                               "web-id-token", "web-access-token"}) {
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret;
    }
}

TEST_F(WebViewWindowTest, AppleSignsInFromTheFragmentAndKeepsTheStoredWebData) {
    _provider.route(
        "/auth/authorize",
        {ScriptedReply::text(page("const state = new URLSearchParams(location.search).get('state');"
                                  "location.href = '" +
                                  kOrigin.toLatin1() +
                                  "/loginCallback#code=apple-code&id_token=apple-id&state=' + "
                                  "encodeURIComponent(state);"),
                             200, "text/html")});
    press("continueWithApple");
    EXPECT_TRUE(QFile::exists(markerPath()));
    ASSERT_TRUE(waitUntil([&] { return webSignIn().has_value(); }, 60s));
    EXPECT_FALSE(WebViewWindow::isOpen());
    const StandInJson body = *webSignIn();
    EXPECT_EQ(body["loginType"], "mac");
    EXPECT_EQ(body["account"], "apple-code");
    EXPECT_EQ(body["password"], "apple-id");
    EXPECT_FALSE(logText().contains(QStringLiteral("apple-code")));
}

TEST_F(WebViewWindowTest, WithoutAGoogleClientTheGoogleButtonSaysSoAndOpensNothing) {
    WebSignInConfig config = WebSignInConfig::current();
    config.googleClientSecret.clear();
    WebSignInConfig::setForTesting(config);
    EXPECT_TRUE(WebViewWindow::isAvailable());
    press("continueWithGoogle");
    EXPECT_FALSE(WebViewWindow::isOpen());
    ASSERT_EQ(_toasts.size(), 1u);
    EXPECT_TRUE(_toasts[0].startsWith(u"Sign-in with Google is not set up in this build"));
    EXPECT_TRUE(QFile::exists(markerPath()));
}

}  // namespace
}  // namespace tolvex
