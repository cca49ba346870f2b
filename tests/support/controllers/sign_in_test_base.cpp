/*
 * Builds the sign-in fixture on the controller base and picks recorded login requests out by their
 * loginType field.
 */
#include "support/controllers/sign_in_test_base.h"

#include <memory>

#include "common/global_data.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"

namespace tolvex::test {

void SignInTestBase::SetUp() {
    ControllerTestBase::SetUp();
    // A fatal failure in the base set-up leaves nothing to build on, so the rest is skipped.
    if (HasFatalFailure()) {
        return;
    }
    GlobalData::appData().token = QStringLiteral("guest-token");
    ServiceRegistry::instance().put(std::make_unique<UserController>());
    answer(kLogin, {{"token", "user-token"}, {"role", "user"}});
}

QList<RecordedRequest> SignInTestBase::signIns(
    std::initializer_list<const char*> loginTypes) const {
    QList<RecordedRequest> found;
    // Requests keep their recorded order, and each is kept at most once because the inner loop
    // stops at the first type that matches.
    for (const RecordedRequest& request : requestsTo(kLogin)) {
        const StandInJson type = request.jsonBody()["loginType"];
        for (const char* wanted : loginTypes) {
            if (type == wanted) {
                found.append(request);
                break;
            }
        }
    }
    return found;
}

}  // namespace tolvex::test
