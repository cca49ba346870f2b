/*
 * Attaches the token and device headers to each request, and reacts to a 401 by clearing the token
 * and starting one guest sign-in at a time. The sign-in callback and the running flag live in a
 * function-local static that every instance shares. runGuestSignIn clears the flag when the
 * sign-in ends, whether it succeeds or throws.
 */
#include "http/auth_interceptor.h"

#include "common/app_logger.h"
#include "common/error_text.h"
#include "common/global_data.h"
#include "http/http_headers.h"

namespace tolvex {
namespace {

struct SignInState {
    AuthInterceptor::GuestSignIn signIn;
    bool running = false;
};

SignInState& signInState() {
    static SignInState state;
    return state;
}

void logFallbackFailure(const QString& error) {
    AppLogger::httpError(QStringLiteral("Failed to fallback to guest login"), error);
}

QCoro::Task<> runGuestSignIn(QCoro::Task<> signIn) {
    try {
        co_await std::move(signIn);
    } catch (...) {
        logFallbackFailure(errorText(std::current_exception()));
    }
    // The flag is cleared after success and failure alike, so a later 401 can start a new sign-in.
    signInState().running = false;
}

}  // namespace

void AuthInterceptor::setGuestSignIn(GuestSignIn signIn) {
    signInState().signIn = std::move(signIn);
}

bool AuthInterceptor::isSendableToken(QStringView token) {
    return token.size() <= kMaxTokenLength && isPrintableHeaderValue(token);
}

bool AuthInterceptor::isSigningIn() {
    return signInState().running;
}

QCoro::Task<HttpRequestOptions> AuthInterceptor::onRequest(HttpRequestOptions options) {
    const AppData& state = GlobalData::appData();
    // An earlier version stored any token a sign-in gave; one that is no header value goes
    // nowhere, and the backend's 401 then brings a new one.
    if (state.token && isSendableToken(*state.token)) {
        options.headers.set("Authorization", "Bearer " + state.token->toUtf8());
    } else {
        options.headers.remove("Authorization");
    }
    if (state.userDevice.uuid) {
        options.headers.set("device", state.userDevice.toJsonText().toUtf8().toBase64());
    } else {
        options.headers.remove("device");
    }
    co_return options;
}

QCoro::Task<ErrorStep> AuthInterceptor::onError(HttpFailure failure) {
    if (failure.status() == 401) {
        _handleUnauthorized();
    }
    co_return ErrorStep::next(std::move(failure));
}

void AuthInterceptor::_handleUnauthorized() {
    AppLogger::http(QStringLiteral("Received 401 Unauthorized, clearing token"), AppLogLevel::warn);
    // Not saved here: the guest sign-in saves the state when it stores its new token.
    GlobalData::appData().token = std::nullopt;
    SignInState& state = signInState();
    // A sign-in that is already running covers this 401 too, so no other is started.
    if (state.running) {
        return;
    }
    if (!state.signIn) {
        logFallbackFailure(QStringLiteral("no guest sign-in is available yet"));
        return;
    }
    try {
        // The flag is set before the call, so any 401 that arrives during the sign-in sees it
        // running.
        state.running = true;
        // The task is not awaited here; runGuestSignIn logs its failure and resets the flag.
        runGuestSignIn(state.signIn());
    } catch (...) {
        // This is reached only when the callback throws before it yields a task; the flag is
        // undone so a later 401 can try again.
        state.running = false;
        logFallbackFailure(errorText(std::current_exception()));
    }
}

}  // namespace tolvex
