#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include "http/http_interceptor.h"

namespace tolvex {

// Adds who is asking to every backend request, and answers HTTP 401 by dropping the session
// token and starting a guest sign-in.
//
// Before every send (retries and replays too) it sets "Authorization: Bearer <token>" while
// the app state holds a token (an empty token sends "Bearer " alone) and "device" (Base64 of
// the device descriptor's JSON text) while the descriptor has a uuid; without them the
// headers are removed, so a cleared token is never sent again. A stored token that is no
// printable header value is not sent either.
class AuthInterceptor : public HttpInterceptor {
public:
    // Runs a guest sign-in and completes once it has ended, whatever its outcome. The app shell
    // sets it at start-up (the user controller's guest sign-in); unset, a 401 logs that no
    // sign-in could be started.
    using GuestSignIn = std::function<QCoro::Task<>()>;

    static void setGuestSignIn(GuestSignIn signIn);

    QCoro::Task<HttpRequestOptions> onRequest(HttpRequestOptions options) override;
    QCoro::Task<ErrorStep> onError(HttpFailure failure) override;

    // Whether a guest sign-in started here is still running. While it runs, further 401s
    // (its own requests' among them) start no other.
    static bool isSigningIn();

private:
    static void _handleUnauthorized();
};

}  // namespace tolvex
