/*
 * Checks the process-wide JsonConverterRegistry. Once cleared, converting to FreeTime throws
 * std::logic_error. After initJsonConverters, an object converts, null JSON gives an empty
 * optional, every other non-object throws JsonTypeError, and converting to Json returns the input
 * unchanged.
 */
#include "common/json_converter_registry.h"

#include <gtest/gtest.h>

#include "model/base_resp.h"
#include "model/free_time.h"

namespace tolvex {
namespace {

TEST(JsonConverterRegistry, ConvertsObjectsOnlyAndNamesAMissingConverter) {
    JsonConverterRegistry& registry = JsonConverterRegistry::instance();
    // Cleared first, so the missing-converter check does not depend on what ran earlier in this
    // process.
    registry.clearForTesting();
    EXPECT_THROW(registry.convert<FreeTime>(Json::object()), std::logic_error);

    initJsonConverters();
    EXPECT_EQ(registry.convert<FreeTime>(Json::parse(R"({"quantity":1,"time":60000})"))->time,
              60000);
    EXPECT_FALSE(registry.convert<FreeTime>(Json()).has_value());
    for (const Json& notAnObject : {Json::array(), Json(1), Json("x"), Json(true)}) {
        EXPECT_THROW(registry.convert<FreeTime>(notAnObject), JsonTypeError) << notAnObject.dump();
    }
    EXPECT_EQ(registry.convert<Json>(Json::array({1})), Json::array({1}));
}

}  // namespace
}  // namespace tolvex
