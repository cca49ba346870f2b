/*
 * Builds the login entry page. Two buttons open the sign page, in login or register mode, through
 * openRequested; two provider buttons open Google or Apple sign-in in a web-view window; a link
 * opens the QR-code route. Provider sign-in runs in two steps. openSignInWindow shows the
 * provider's page, and its redirect hands the URL to the attempt, which completes the sign-in
 * detached from this page.
 */
#include "ui/pages/login_page.h"

#include <memory>

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "common/async.h"
#include "common/toast.h"
#include "controller/web_sign_in.h"
#include "generated/l10n.h"
#include "ui/pages/window_title_bar.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/web/web_view_window.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/provider_button.h"
#include "ui/widgets/login_form.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace login_page_ {
namespace {

// Opens the provider's window over `over` for the attempt; the redirect completes it. False
// without a web view (this build has none, or the web engine cannot run here); the log says why.
bool openSignInWindow(WebSignInAttempt made, QWidget* over, const QString& title) {
    // The attempt goes into a shared pointer because the redirect callback may run long after this
    // function returns and must keep the attempt alive.
    const auto attempt = std::make_shared<const WebSignInAttempt>(std::move(made));
    return WebViewWindow::open(
        {.name = attempt->name(),
         .address = attempt->authorizationUrl(),
         .redirect = attempt->redirectAddress(),
         .dataFolder = WebViewWindow::dataFolder(),
         .clearData = attempt->clearsWebData(),
         .onRedirect =
             [attempt](const QUrl& redirect) {
                 // Completion runs detached; a failure is reported under "<provider name> sign-in
                 // failed".
                 startDetached(attempt->complete(redirect),
                               attempt->name() + QStringLiteral(" sign-in failed"));
             },
         .over = over,
         // The window's title bar stays free: the app can still be moved, minimised or hidden.
         .area = [over = QPointer<QWidget>(
                      over)] { return over ? WindowTitleBar::areaBelow(over) : QRect(); },
         .title = title,
         .closeName = pageTexts().close()});
}

}  // namespace
}  // namespace login_page_

LoginPage::LoginPage(QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("loginPage"));
    buildButtons(login_form::formColumn(this, nullptr));
}

void LoginPage::buildButtons(QVBoxLayout* column) {
    _signIn = login_form::mainButton(QStringLiteral("signIn"), this);
    connect(_signIn, &QAbstractButton::clicked, this, [this] {
        // Sign-in and sign-up share the route and differ only in the "type" argument: "login"
        // here, "reg" below.
        emit openRequested(QStringLiteral("/login/sign"),
                           {{QStringLiteral("type"), QStringLiteral("login")}});
    });
    column->addWidget(_signIn);

    _signUp = new FilledButton(QString(), looks::quiet(login_form::mainButtonSize()), this);
    _signUp->setObjectName(QStringLiteral("signUp"));
    connect(_signUp, &QAbstractButton::clicked, this, [this] {
        emit openRequested(QStringLiteral("/login/sign"),
                           {{QStringLiteral("type"), QStringLiteral("reg")}});
    });
    column->addWidget(_signUp);

    _or = new QLabel(this);
    _or->setObjectName(QStringLiteral("or"));
    _or->setTextFormat(Qt::PlainText);
    _or->setAlignment(Qt::AlignCenter);
    MyTextStyle::regular(colors::kCaption, type::kFixedBody).applyTo(_or);
    column->addWidget(_or);

    _apple = new ProviderButton(QStringLiteral("continueWithApple"),
                                QStringLiteral(":/assets/images/icon_apple@2x.png"), this);
    connect(_apple, &QAbstractButton::clicked, this, &LoginPage::appleSignIn);
    column->addWidget(_apple);
    _google = new ProviderButton(QStringLiteral("continueWithGoogle"),
                                 QStringLiteral(":/assets/images/icon_google@2x.png"), this);
    connect(_google, &QAbstractButton::clicked, this, &LoginPage::googleSignIn);
    column->addWidget(_google);

    column->addSpacing(32);
    _qrCode = new TextLink(QStringLiteral("qrCodeLogin"), this);
    connect(_qrCode, &QAbstractButton::clicked, this,
            [this] { emit openRequested(QStringLiteral("/login/qrcode"), {}); });
    column->addWidget(_qrCode, 0, Qt::AlignHCenter);
}

void LoginPage::retranslate() {
    const S texts = pageTexts();
    _signIn->setText(texts.signIn());
    _signUp->setText(texts.signUp());
    _or->setText(texts.orText());
    _apple->setText(texts.continueWithApple());
    _google->setText(texts.continueWithGoogle());
    _qrCode->setText(texts.qrCodeLogin());
    // The new texts change the buttons' size hints, so their layouts are told to recompute them.
    for (QAbstractButton* button : {_signIn, _signUp, _apple, _google}) {
        button->updateGeometry();
    }
    _qrCode->updateGeometry();
}

void LoginPage::googleSignIn() {
    const WebSignInConfig& config = WebSignInConfig::current();
    // The "not set up" toast is shown only when a web view is available. Without a web view the
    // call falls through, openSignInWindow returns false, and the "not available" toast is shown
    // instead.
    if (WebViewWindow::isAvailable() && !config.hasGoogleClient()) {
        Toast::show(pageTexts().googleSignInNotSetUp());
        return;
    }
    openProviderWindow(WebSignInAttempt::google(config), pageTexts().continueWithGoogle());
}

void LoginPage::appleSignIn() {
    openProviderWindow(WebSignInAttempt::apple(WebSignInConfig::current()),
                       pageTexts().continueWithApple());
}

void LoginPage::openProviderWindow(WebSignInAttempt attempt, const QString& title) {
    // The window opens over the top-level window, not over this page.
    if (!login_page_::openSignInWindow(std::move(attempt), window(), title)) {
        Toast::show(pageTexts().webSignInNotAvailable());
    }
}

}  // namespace tolvex
