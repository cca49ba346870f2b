#include "ui/web/web_view_window.h"

#include <memory>

#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QOpenGLContext>
#include <QPointer>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include "controller/web_sign_in.h"
#include "di/service_registry.h"
#include "fixture_paths.h"
#include "generated/l10n.h"
#include "support/controllers/sign_in_test_base.h"
#include "ui/pages/login_page.h"
#include "ui/pages/window_title_bar.h"

namespace tolvex {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;
using test::StandInJson;
using test::waitUntil;

// Before the application exists: the web view needs a real display, and Chromium's sandbox
// refuses to run as root, so the test switches it off there, as whoever starts the app may (the
// app itself never does).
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

// A sign-in form with its field focused, as the providers' are; it tells the provider when it
// stands ("/seen/ready") and when it is asked for a context menu ("/seen/contextmenu").
QByteArray formPage() {
    return page(
        "const field = document.createElement('input');"
        "document.body.appendChild(field);"
        "document.addEventListener('contextmenu', () => fetch('/seen/contextmenu'));"
        "window.addEventListener('load', () => { field.focus(); fetch('/seen/ready'); });");
}

const auto kYes = [] { return true; };
const auto kNo = [] { return false; };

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
        // The app's window as the main page builds it: its title bar above the page.
        _app = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(_app.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new WindowTitleBar(_app.get()));
        _entry = new LoginPage(_app.get());
        column->addWidget(_entry, 1);
        _app->show();
    }
    void TearDown() override {
        WebViewWindow::closeAll();
        WebViewWindow::setModuleForTesting({});
        WebViewWindow::setHostForTesting(std::nullopt);
        _app.reset();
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
    // Apple's window on the form, once the form stands.
    QPointer<QWidget> openForm() {
        _provider.route("/auth/authorize", {ScriptedReply::text(formPage(), 200, "text/html")});
        press("continueWithApple");
        EXPECT_TRUE(waitUntil([&] { return !_provider.requestsTo("/seen/ready").isEmpty(); }, 60s));
        return signInWindow();
    }
    static QWidget* signInWindow() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == u"webSignInWindow" && window->isVisible()) {
                return window;
            }
        }
        return nullptr;
    }
    static QMenu* shownMenu() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(window); menu != nullptr && menu->isVisible()) {
                return menu;
            }
        }
        return nullptr;
    }
    // Neither button opens a window: each says that the sign-in is not available, and the log
    // says why.
    void expectNoWebView(const QString& why) {
        const QString logged = QStringLiteral("web view unavailable: ") + why;
        const qsizetype loggedBefore = logText().count(logged);
        _toasts.clear();
        press("continueWithApple");
        press("continueWithGoogle");
        EXPECT_FALSE(WebViewWindow::isOpen());
        EXPECT_EQ(signInWindow(), nullptr);
        const QString unavailable = S::of(&_texts).webSignInNotAvailable();
        EXPECT_EQ(_toasts, (std::vector<QString>{unavailable, unavailable}));
        EXPECT_EQ(logText().count(logged) - loggedBefore, 2) << logText().toStdString();
        EXPECT_TRUE(_provider.requests().isEmpty());
    }
    std::optional<StandInJson> webSignIn() const {
        const auto found = signIns({"google", "mac"});
        return found.isEmpty() ? std::nullopt : std::optional(found[0].jsonBody());
    }

    test::StandInBackend _provider;
    std::unique_ptr<QWidget> _app;
    LoginPage* _entry = nullptr;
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
    EXPECT_EQ(_toasts, std::vector<QString>{S::of(&_texts).googleSignInNotSetUp()});
    EXPECT_TRUE(QFile::exists(markerPath()));
}

// The app's title bar stays free, so the app can still be moved, minimised or hidden while the
// sheet is open; the sheet follows a move and a resize.
TEST_F(WebViewWindowTest, TheWindowCoversTheAppsWindowBelowItsTitleBarFollowsItAndGoesWithIt) {
    const QRect appWindow(300, 120, 500, 700);
    _app->setGeometry(appWindow);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int titleBar = _app->findChild<WindowTitleBar*>()->height();
    ASSERT_GT(titleBar, 0);
    const QPointer<QWidget> window = openForm();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), appWindow.adjusted(0, titleBar, 0, 0));
    // What a window manager is told: a dialog of the app's window that draws its own bar and
    // keeps its size, so it frames nothing around it and maximises nothing over the screen.
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), _app->windowHandle());
    EXPECT_EQ(window->windowHandle()->type(), Qt::Sheet);
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->windowHandle()->maximumSize(), window->size());
    EXPECT_EQ(window->windowHandle()->minimumSize(), window->size());

    _app->move(360, 80);
    EXPECT_TRUE(waitUntil([&] {
        return window && window->geometry() == QRect(360, 80 + titleBar, 500, 700 - titleBar);
    }));
    // A taller app window, a taller sheet, still fixed at its new size.
    _app->resize(500, 760);
    EXPECT_TRUE(waitUntil([&] {
        return window && window->geometry() == QRect(360, 80 + titleBar, 500, 760 - titleBar);
    }));
    EXPECT_EQ(window->maximumSize(), window->size());
    // What the title bar's close button and the tray's Exit do.
    _app->hide();
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
    EXPECT_FALSE(WebViewWindow::isOpen());
}

TEST_F(WebViewWindowTest, EscapeEvenFromTheFocusedFieldOrTheCloseControlClosesTheWindow) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "close control");
        const QPointer<QWidget> window = openForm();
        ASSERT_NE(window, nullptr);
        // It has the keyboard, though no window manager hands it out here, and the page has it
        // within the window.
        EXPECT_TRUE(
            waitUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
        EXPECT_TRUE(window->isAncestorOf(QApplication::focusWidget()));
        // A screen reader hears the window it is in as a dialog named by the button that opened
        // it; as a plain window it was announced as nothing.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(window.data());
        EXPECT_EQ(spoken->role(), QAccessible::Dialog);
        EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Continue with Apple"));
        if (escape) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        } else {
            auto* close = window->findChild<QAbstractButton*>(QStringLiteral("webSignInClose"));
            ASSERT_NE(close, nullptr);
            // In the window's own bar, at its trailing end, and seen.
            EXPECT_TRUE(close->isVisible());
            EXPECT_LT(close->mapTo(window, QPoint(0, 0)).y(), 40);
            EXPECT_GT(close->mapTo(window, QPoint(0, 0)).x(), window->width() / 2);
            // Named in the app's language, for it draws only a cross.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name),
                      QStringLiteral("Close"));
            QTest::mouseClick(close, Qt::LeftButton);
        }
        EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
        EXPECT_FALSE(WebViewWindow::isOpen());
        EXPECT_TRUE(_entry->isVisible());
        EXPECT_FALSE(webSignIn().has_value());
        _provider.clearRequests();
    }
}

TEST_F(WebViewWindowTest, TheWindowOffersNoContextMenu) {
    const QPointer<QWidget> window = openForm();
    ASSERT_NE(window, nullptr);
    // The page takes input once its first frame is on screen, a while after it has loaded.
    ASSERT_TRUE(waitUntil(
        [&] {
            QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, window->rect().center());
            return waitUntil([&] { return !_provider.requestsTo("/seen/contextmenu").isEmpty(); },
                             500ms);
        },
        30s));
    // The menu would follow the page's event at once.
    EXPECT_FALSE(waitUntil([] { return shownMenu() != nullptr; }, 1s));
    EXPECT_TRUE(WebViewWindow::isOpen());
}

// Asked before the module is loaded, so that a process in which the web engine would end or
// crash goes on.
TEST_F(WebViewWindowTest, WhereTheWebEngineCannotRunTheButtonsSaySoAndTheAppGoesOn) {
    struct Case {
        const char* name;
        WebViewSupport::Host host;
        QString why;
    };
    const Case cases[] = {
        {"as root, the sandbox on",
         {kYes, kNo, kYes},
         QStringLiteral("Qt WebEngine cannot start as root")},
        {"no OpenGL", {kNo, kNo, kNo}, QStringLiteral("no OpenGL context")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebViewWindow::setHostForTesting(c.host);
        expectNoWebView(c.why);
    }
    // The process itself, as the test set it up, can.
    WebViewWindow::setHostForTesting(std::nullopt);
    EXPECT_NE(openForm(), nullptr);
}

// CTest's WebViewWithoutOpenGl runs this where the X server offers Qt no OpenGL; elsewhere it is
// skipped.
TEST_F(WebViewWindowTest, WithoutOpenGlTheButtonsSaySoAndTheAppGoesOn) {
    if (QOpenGLContext().create()) {
        GTEST_SKIP() << "this display has OpenGL; CTest's WebViewWithoutOpenGl has none";
    }
    expectNoWebView(QStringLiteral("no OpenGL context"));
}

}  // namespace
}  // namespace tolvex
