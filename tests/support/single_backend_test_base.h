#pragma once

#include <chrono>

#include "http/app_http.h"
#include "services/api_endpoint_resolver.h"
#include "stand_in_backend/stand_in_backend.h"
#include "support/backend_test_base.h"

namespace tolvex::test {

// The backend client against one stand-in endpoint, the only candidate, with retries that do
// not wait.
class SingleBackendTestBase : public BackendTestBase {
protected:
    void SetUp() override {
        BackendTestBase::SetUp();
        ASSERT_TRUE(_backend.listen());
        ApiEndpointResolver::setCandidatesForTesting({_backend.origin()});
        AppHttp::setTuningForTesting(
            {.retry = {.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; }}});
    }

    StandInBackend _backend;
};

}  // namespace tolvex::test
