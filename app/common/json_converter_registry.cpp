/*
 * Gives the registry's single instance, created on the first call to instance().
 */
#include "common/json_converter_registry.h"

namespace tolvex {

JsonConverterRegistry& JsonConverterRegistry::instance() {
    static JsonConverterRegistry registry;
    return registry;
}

}  // namespace tolvex
