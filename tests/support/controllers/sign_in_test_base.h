#pragma once

#include <initializer_list>

#include <QList>

#include "support/controllers/controller_test_base.h"

namespace tolvex::test {

// For the sign-in screens and their controllers: the controller test set-up with the user
// controller in the registry, already holding a guest session (so it only refreshes), and a
// backend that accepts every sign-in.
class SignInTestBase : public ControllerTestBase {
protected:
    static constexpr char kLogin[] = "/v1/user/login";

    void SetUp() override;

    // The sign-in requests of these login types ("email", "qrcode", "google", ...), in order.
    QList<RecordedRequest> signIns(std::initializer_list<const char*> loginTypes) const;
};

}  // namespace tolvex::test
