#pragma once

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

namespace tolvex {

// Where the sign-in with Google or Apple goes. The product site (ProductSite), the Google
// client's identifier and its secret are build settings; the secret is sent to Google's token
// endpoint and nowhere else, and is never shown or logged.
struct WebSignInConfig {
    // The product site's HTTPS origin: both providers redirect to its "/loginCallback".
    QString productOrigin;
    QString googleClientId;
    QString googleClientSecret;
    // The providers' endpoints, without a path.
    QUrl googleAuthorizationOrigin;
    QUrl googleTokenOrigin;
    QUrl appleAuthorizationOrigin;

    // The build's settings, or the test's.
    static const WebSignInConfig& current();
    // None goes back to the build's settings.
    static void setForTesting(std::optional<WebSignInConfig> config);

    QUrl redirectAddress() const;
    bool hasGoogleClient() const;
};

// A failed web sign-in. Its kind picks what the person is told, in their language; what() says
// for the log what went wrong in detail, and holds no secret.
class WebSignInError : public std::runtime_error {
public:
    enum class Kind {
        // Nothing but another try helps.
        failed,
        // The provider could not be reached.
        unreachable,
        // The person did not finish, or the provider refused.
        notCompleted,
    };

    WebSignInError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), _kind(kind), _message(message) {}
    Kind kind() const { return _kind; }
    const QString& message() const { return _message; }

private:
    Kind _kind;
    QString _message;
};

using FormFields = std::vector<std::pair<QString, QString>>;

// application/x-www-form-urlencoded, in the order given: every byte but the unreserved ones is
// percent-encoded and a blank is "+".
QByteArray formEncode(const FormFields& fields);

// The Google authorisation address: "response_type", "client_id", "redirect_uri", "scope", then
// the attempt's "state" and its PKCE challenge ("code_challenge", "code_challenge_method" S256).
QUrl googleAuthorizationUrl(const WebSignInConfig& config, const QString& state,
                            const QString& codeChallenge);
// The Apple authorisation address: "response_type" ("code id_token"), "client_id", "redirect_uri",
// "state", "response_mode" ("fragment").
QUrl appleAuthorizationUrl(const WebSignInConfig& config, const QString& state);

// Whether `address` is the sign-in redirect: its scheme, host, port and path equal those of
// `redirect` exactly; the query and fragment are what the provider hands over.
bool isSignInRedirect(const QUrl& address, const QUrl& redirect);
// `address` as a log line may show it: without user information, query and fragment.
QString loggableAddress(const QUrl& address);
// What the provider put in the redirect: its query, or its fragment when the query is empty.
QUrlQuery redirectParameters(const QUrl& redirect);

// A fresh unpredictable value from the system's secure source, 43 characters of base64url.
QString randomState();
// The PKCE pair of one attempt: a random verifier and its S256 challenge.
struct Pkce {
    QString verifier;
    QString challenge;

    static Pkce make();
    static QString challengeOf(const QString& verifier);
};

// The e-mail the backend gets in place of the provider's: ten letters "a" to "z", "@Tolvex".
QString generateRandomEmail();

struct GoogleTokens {
    QString idToken;
    QString accessToken;
};
// The token endpoint's answer: only HTTP 200 with a JSON object counts; a token that is absent
// or not a text is empty. Throws WebSignInError otherwise.
GoogleTokens readGoogleTokenReply(int httpStatus, const QByteArray& body);
// Exchanges the authorisation code (with the attempt's PKCE verifier) at Google's token
// endpoint, straight through a network manager of its own: the backend's token and device
// header stay out of it. Throws WebSignInError.
QCoro::Task<GoogleTokens> exchangeGoogleCode(WebSignInConfig config, QString code,
                                             QString codeVerifier);

// One press of the Google or the Apple button: its authorisation address, and what the
// provider's redirect leads to. Made with a fresh state (and, for Google, a PKCE pair).
class WebSignInAttempt {
public:
    enum class Provider { google, apple };

    static WebSignInAttempt google(WebSignInConfig config);
    static WebSignInAttempt apple(WebSignInConfig config);

    Provider provider() const { return _provider; }
    // "google" or "apple", as the log lines name the provider.
    QString name() const;
    QUrl authorizationUrl() const;
    QUrl redirectAddress() const { return _config.redirectAddress(); }
    // Every Google attempt starts signed out of the provider; Apple's keeps its stored data.
    bool clearsWebData() const { return _provider == Provider::google; }
    const QString& state() const { return _state; }
    const Pkce& pkce() const { return _pkce; }

    // The provider redirected to the redirect address: checks the state and signs in through
    // the user controller (Google after exchanging the code). A Google failure is shown as a
    // toast; an Apple redirect of another state is ignored, as the provider's own flow would.
    QCoro::Task<> complete(QUrl redirect) const;

private:
    WebSignInAttempt(Provider provider, WebSignInConfig config);
    static QCoro::Task<> _complete(WebSignInAttempt attempt, QUrl redirect);
    static QCoro::Task<> _completeGoogle(WebSignInAttempt attempt, QUrlQuery parameters);
    void _completeApple(const QUrlQuery& parameters) const;

    Provider _provider;
    WebSignInConfig _config;
    QString _state;
    Pkce _pkce;
};

}  // namespace tolvex
