#pragma once

#include <gtest/gtest.h>

#include "generated/intl/message_catalogue.h"

namespace tolvex::test {

// The message catalogue is process-wide: each test starts from the placeholder and "en_US", and
// leaves it so for the next test in the same process.
class FreshCatalogue : public ::testing::Test {
protected:
    FreshCatalogue() { intl::MessageCatalogue::resetForTesting(); }
    ~FreshCatalogue() override { intl::MessageCatalogue::resetForTesting(); }
};

}  // namespace tolvex::test
