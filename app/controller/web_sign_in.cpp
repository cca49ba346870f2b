/*
 * Builds the addresses for signing in with Google or Apple in a web view, reads the provider's
 * redirect and passes the result to the user controller. A WebSignInAttempt gets a fresh random
 * state, and for Google a PKCE pair. authorizationUrl opens the provider. Once the view reaches an
 * address that isSignInRedirect accepts, complete runs on a copy of the attempt and checks the
 * state. Apple's code and identity token go straight to loginGoogleOrApple. Google's code is first
 * exchanged at the token endpoint, and any WebSignInError on that path becomes a log line and a
 * toast. The configuration is built once from build settings unless a test has set its own.
 */
#include "controller/web_sign_in.h"

#include <array>

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <qcoro/qcoronetworkreply.h>

#include "common/app_logger.h"
#include "common/delete_later.h"
#include "common/json_reader.h"
#include "common/navigation_root.h"
#include "common/network_managers.h"
#include "common/product_site.h"
#include "common/toast.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

// The Apple client of the desktop app.
const QString kAppleClientId = QStringLiteral("com.tolvex.mac");
// Both providers redirect to this path on the product origin. The same address is sent in the
// authorisation request and again in Google's token request.
const QString kRedirectPath = QStringLiteral("/loginCallback");
// How long the token endpoint may take to answer.
constexpr int kTokenTimeoutMs = 30'000;

// The product origin and the Google client's identifier and secret come from the build; the
// provider origins are fixed and carry no path.
WebSignInConfig buildConfig() {
    WebSignInConfig config;
    config.productOrigin = ProductSite::origin();
    config.googleClientId = QStringLiteral(TOLVEX_GOOGLE_CLIENT_ID);
    config.googleClientSecret = QStringLiteral(TOLVEX_GOOGLE_CLIENT_SECRET);
    config.googleAuthorizationOrigin = QUrl(QStringLiteral("https://accounts.google.com"));
    config.googleTokenOrigin = QUrl(QStringLiteral("https://www.googleapis.com"));
    config.appleAuthorizationOrigin = QUrl(QStringLiteral("https://appleid.apple.com"));
    return config;
}

// A function-local static, made on first use. current prefers it whenever it holds a value.
std::optional<WebSignInConfig>& testConfig() {
    static std::optional<WebSignInConfig> config;
    return config;
}

// Takes the origin by value and replaces only its path, keeping scheme, host and port.
QUrl withPath(QUrl origin, const QString& path) {
    origin.setPath(path);
    return origin;
}

// The query is set from formEncode's already encoded text, so "+" keeps standing for a blank and
// escapes stay as they are.
QUrl withForm(QUrl address, const FormFields& fields) {
    address.setQuery(QString::fromLatin1(formEncode(fields)), QUrl::StrictMode);
    return address;
}

int effectivePort(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
}

// Unpadded base64url: the 32 bytes of randomState or of a SHA-256 digest become 43 characters.
QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Empty both for an absent field and for one that is not a string, such as a number or null.
QString textOrEmpty(const Json& object, const char* key) {
    const Json* value = json::field(object, key);
    return value != nullptr && value->is_string() ? json::textOf(*value) : QString();
}

// What the person is told of a failed Google sign-in; the log has the details.
QString toastOf(WebSignInError::Kind kind) {
    // The texts follow the navigation root's context, so the toast is in the interface's language
    // at the time of the failure.
    const S texts = S::of(NavigationRoot::context());
    switch (kind) {
        case WebSignInError::Kind::unreachable:
            return texts.googleSignInUnreachable();
        case WebSignInError::Kind::notCompleted:
            return texts.googleSignInNotCompleted();
        case WebSignInError::Kind::failed:
            // `failed` shares the generic text below with any value outside the listed kinds.
            break;
    }
    return texts.googleSignInFailed();
}

// The backend gets a fresh random e-mail, not the provider's. Without a registered user controller
// the sign-in is only logged and dropped; no toast is shown.
void signIn(const QString& account, const QString& password, bool google) {
    if (auto* user = ServiceRegistry::instance().find<UserController>()) {
        user->loginGoogleOrApple(account, password, generateRandomEmail(), google);
    } else {
        AppLogger::error(QStringLiteral("loginGoogleOrApple failed"),
                         QStringLiteral("no user controller in the registry"));
    }
}

}  // namespace

// `built` is made on the first call and kept. While a test configuration is set, the reference
// returned points into it, so a later setForTesting changes what that reference sees.
const WebSignInConfig& WebSignInConfig::current() {
    static const WebSignInConfig built = buildConfig();
    return testConfig() ? *testConfig() : built;
}

void WebSignInConfig::setForTesting(std::optional<WebSignInConfig> config) {
    testConfig() = std::move(config);
}

QUrl WebSignInConfig::redirectAddress() const {
    return withPath(QUrl(productOrigin), kRedirectPath);
}

// The token exchange sends both values, so either one empty means there is no usable Google
// client.
bool WebSignInConfig::hasGoogleClient() const {
    return !googleClientId.isEmpty() && !googleClientSecret.isEmpty();
}

// Pairs are joined with "&" in the given order, and duplicates are kept. toPercentEncoding escapes
// everything but unreserved bytes, so a blank becomes "%20" and is then turned into "+". A literal
// "+" is already "%2B" and cannot collide. Example: {"a b", "x+y"} gives "a+b=x%2By".
QByteArray formEncode(const FormFields& fields) {
    QByteArray encoded;
    for (const auto& [name, value] : fields) {
        if (!encoded.isEmpty()) {
            encoded += '&';
        }
        encoded += QUrl::toPercentEncoding(name).replace("%20", "+");
        encoded += '=';
        encoded += QUrl::toPercentEncoding(value).replace("%20", "+");
    }
    return encoded;
}

QUrl googleAuthorizationUrl(const WebSignInConfig& config, const QString& state,
                            const QString& codeChallenge) {
    // Asks only for the e-mail scope. The state ties the redirect to this attempt, and the
    // challenge is the SHA-256 of the verifier that exchangeGoogleCode sends later.
    return withForm(withPath(config.googleAuthorizationOrigin, QStringLiteral("/o/oauth2/v2/auth")),
                    {{QStringLiteral("response_type"), QStringLiteral("code")},
                     {QStringLiteral("client_id"), config.googleClientId},
                     {QStringLiteral("redirect_uri"), config.redirectAddress().toString()},
                     {QStringLiteral("scope"), QStringLiteral("email")},
                     {QStringLiteral("state"), state},
                     {QStringLiteral("code_challenge"), codeChallenge},
                     {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
}

QUrl appleAuthorizationUrl(const WebSignInConfig& config, const QString& state) {
    // The Apple client identifier is the fixed constant, not a configuration field. With the
    // fragment mode, code, id_token and state arrive in the redirect's fragment.
    return withForm(withPath(config.appleAuthorizationOrigin, QStringLiteral("/auth/authorize")),
                    {{QStringLiteral("response_type"), QStringLiteral("code id_token")},
                     {QStringLiteral("client_id"), kAppleClientId},
                     {QStringLiteral("redirect_uri"), config.redirectAddress().toString()},
                     {QStringLiteral("state"), state},
                     {QStringLiteral("response_mode"), QStringLiteral("fragment")}});
}

// Invalid or hostless addresses are rejected first, so an address such as about:blank never
// matches. Scheme and encoded host compare case-insensitively, the port goes through
// effectivePort, and the encoded path must match exactly. Query and fragment are ignored.
bool isSignInRedirect(const QUrl& address, const QUrl& redirect) {
    if (!address.isValid() || !redirect.isValid() || address.host().isEmpty()) {
        return false;
    }
    return address.scheme().compare(redirect.scheme(), Qt::CaseInsensitive) == 0 &&
           address.host(QUrl::FullyEncoded)
                   .compare(redirect.host(QUrl::FullyEncoded), Qt::CaseInsensitive) == 0 &&
           effectivePort(address) == effectivePort(redirect) &&
           address.path(QUrl::FullyEncoded) == redirect.path(QUrl::FullyEncoded);
}

// The query and fragment go because they carry the code, tokens and state.
QString loggableAddress(const QUrl& address) {
    return address.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}

// The query wins. An Apple fragment redirect has an empty query, so its fragment is read; when
// both are present the fragment is ignored.
QUrlQuery redirectParameters(const QUrl& redirect) {
    QString form = redirect.query(QUrl::FullyEncoded);
    if (form.isEmpty()) {
        form = redirect.fragment(QUrl::FullyEncoded);
    }
    // A blank travels as "+" in a form; QUrlQuery reads only "%20" as one.
    return QUrlQuery(form.replace(u'+', QStringLiteral("%20")));
}

// Eight 32-bit words, that is 32 bytes, from the system's secure generator become 43 base64url
// characters. This serves both as the state and as the PKCE verifier.
QString randomState() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return base64Url(QByteArray(reinterpret_cast<const char*>(words.data()),
                                static_cast<qsizetype>(sizeof(words))));
}

// The verifier is kept in the attempt for the token exchange; only the challenge appears in the
// authorisation address.
Pkce Pkce::make() {
    Pkce pkce;
    pkce.verifier = randomState();
    pkce.challenge = challengeOf(pkce.verifier);
    return pkce;
}

// toLatin1 loses nothing here, because a base64url verifier is plain ASCII.
QString Pkce::challengeOf(const QString& verifier) {
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

// Uses the global generator, not the secure one. bounded(26) yields 0 to 25, each added to 'a',
// for ten letters.
QString generateRandomEmail() {
    QString email;
    for (int i = 0; i < 10; ++i) {
        email += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    }
    return email + QStringLiteral("@Tolvex");
}

// The status is checked before the body. A body that fails to parse ends in the same `failed`
// error as one that is not an object, while missing tokens only come out empty.
GoogleTokens readGoogleTokenReply(int httpStatus, const QByteArray& body) {
    if (httpStatus != 200) {
        throw WebSignInError(
            WebSignInError::Kind::failed,
            QStringLiteral("Google's token service answered with HTTP %1").arg(httpStatus));
    }
    Json reply;
    try {
        reply = readJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    } catch (const JsonReadError&) {
        reply = nullptr;
    }
    if (!reply.is_object()) {
        throw WebSignInError(
            WebSignInError::Kind::failed,
            QStringLiteral("Google's token service did not answer with a JSON object"));
    }
    return {textOrEmpty(reply, "id_token"), textOrEmpty(reply, "access_token")};
}

// The parameters are taken by value, so they outlive the caller across the co_await. When no
// network manager can be made, the call fails before anything is sent.
QCoro::Task<GoogleTokens> exchangeGoogleCode(WebSignInConfig config, QString code,
                                             QString codeVerifier) {
    const NetworkManagerHandle network = NetworkManagers::make();
    if (!network) {
        throw WebSignInError(WebSignInError::Kind::failed,
                             QStringLiteral("stopped: the app is closing"));
    }
    QNetworkRequest request(withPath(config.googleTokenOrigin, QStringLiteral("/oauth2/v4/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // A 3xx answer is not followed below; its status reaches readGoogleTokenReply and fails there
    // as not 200.
    request.setTransferTimeout(kTokenTimeoutMs);
    // The code goes to the token endpoint and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const QByteArray form =
        formEncode({{QStringLiteral("client_id"), config.googleClientId},
                    {QStringLiteral("redirect_uri"), config.redirectAddress().toString()},
                    {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                    {QStringLiteral("code"), code},
                    {QStringLiteral("client_secret"), config.googleClientSecret},
                    {QStringLiteral("code_verifier"), codeVerifier}});
    const DeleteLaterPtr<QNetworkReply> reply(network->post(request, form));
    // A network error does not throw here; the status attribute below decides what happens.
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status at all counts as unreachable. Any HTTP answer, even an error page, goes on to
    // readGoogleTokenReply.
    if (!status.isValid()) {
        throw WebSignInError(
            WebSignInError::Kind::unreachable,
            QStringLiteral("Google's token service could not be reached (%1)")
                .arg(reply->errorString()));
    }
    co_return readGoogleTokenReply(status.toInt(), reply->readAll());
}

// Both providers get a state; an Apple attempt's PKCE pair stays empty.
WebSignInAttempt::WebSignInAttempt(Provider provider, WebSignInConfig config)
    : _provider(provider), _config(std::move(config)), _state(randomState()) {
    if (_provider == Provider::google) {
        _pkce = Pkce::make();
    }
}

WebSignInAttempt WebSignInAttempt::google(WebSignInConfig config) {
    return WebSignInAttempt(Provider::google, std::move(config));
}

WebSignInAttempt WebSignInAttempt::apple(WebSignInConfig config) {
    return WebSignInAttempt(Provider::apple, std::move(config));
}

QString WebSignInAttempt::name() const {
    return _provider == Provider::google ? QStringLiteral("google") : QStringLiteral("apple");
}

QUrl WebSignInAttempt::authorizationUrl() const {
    return _provider == Provider::google ? googleAuthorizationUrl(_config, _state, _pkce.challenge)
                                         : appleAuthorizationUrl(_config, _state);
}

QCoro::Task<> WebSignInAttempt::complete(QUrl redirect) const {
    // The window that saw the redirect, and with it whoever holds this attempt, is gone before
    // the token endpoint answers: the steps run on a copy.
    return _complete(*this, std::move(redirect));
}

// Apple is handled at once and throws nothing here. Only a Google WebSignInError is caught and
// shown; any other exception reaches whoever awaits complete.
QCoro::Task<> WebSignInAttempt::_complete(WebSignInAttempt attempt, QUrl redirect) {
    const QUrlQuery parameters = redirectParameters(redirect);
    if (attempt._provider == Provider::apple) {
        attempt._completeApple(parameters);
        co_return;
    }
    try {
        co_await _completeGoogle(std::move(attempt), parameters);
    } catch (const WebSignInError& error) {
        AppLogger::ui(QStringLiteral("google sign-in failed: ") + error.message(),
                      AppLogLevel::warn);
        Toast::show(toastOf(error.kind()));
    }
}

QCoro::Task<> WebSignInAttempt::_completeGoogle(WebSignInAttempt attempt, QUrlQuery parameters) {
    // The state is checked first, so a redirect from another attempt never reaches the token
    // endpoint.
    if (parameters.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != attempt._state) {
        throw WebSignInError(WebSignInError::Kind::failed,
                             QStringLiteral("the answer did not belong to this sign-in"));
    }
    const QString code = parameters.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // Without a code, the provider's "error" value, or a fixed text, goes into the log message,
    // and the kind is notCompleted.
    if (code.isEmpty()) {
        const QString error =
            parameters.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        throw WebSignInError(
            WebSignInError::Kind::notCompleted,
            QStringLiteral("not completed (%1)")
                .arg(error.isEmpty() ? QStringLiteral("no authorisation code") : error));
    }
    const GoogleTokens tokens =
        co_await exchangeGoogleCode(attempt._config, code, attempt._pkce.verifier);
    // The identity token goes in the account's place and the access token in the password's.
    signIn(tokens.idToken, tokens.accessToken, true);
}

void WebSignInAttempt::_completeApple(const QUrlQuery& parameters) const {
    // A mismatch is only logged; unlike Google's, it shows no toast.
    if (parameters.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != _state) {
        AppLogger::ui(QStringLiteral("apple sign-in: the redirect belongs to another sign-in; "
                                     "ignored"),
                      AppLogLevel::warn);
        return;
    }
    // The code goes as the account and the id_token as the password. Neither is checked here for
    // being empty.
    signIn(parameters.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
           parameters.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded), false);
}

}  // namespace tolvex
