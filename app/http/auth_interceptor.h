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
// printable header value, or longer than a token can be, is not sent either.
class AuthInterceptor : public HttpInterceptor {
public:
    // A session token is a signed text of a few hundred characters. This leaves room for a
    // much larger one while the request head stays well under the 8 KiB per header line that
    // servers and the front ends before them commonly accept; a longer "token" is no token.
    static constexpr qsizetype kMaxTokenLength = 4096;

    // Whether `token` can go into the Authorization header: printable ASCII and blanks, at
    // most kMaxTokenLength characters.
    static bool isSendableToken(QStringView token);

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
