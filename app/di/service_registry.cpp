#include "di/service_registry.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace tolvex {
namespace {

// The type's name as the source spells it ("tolvex::NodeController"), the mangled one when the
// runtime cannot demangle it.
std::string readableName(std::type_index type) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

}  // namespace

MissingServiceError::MissingServiceError(const std::string& typeName)
    : std::logic_error("the registry holds no " + typeName +
                       "; start-up puts it before anything that needs it is built") {}

ServiceRegistry::~ServiceRegistry() {
    clear();
}

ServiceRegistry& ServiceRegistry::instance() {
    static ServiceRegistry registry;
    return registry;
}

void* ServiceRegistry::_find(std::type_index type) const {
    const auto it = _entries.find(type);
    return it == _entries.end() ? nullptr : it->second.object.get();
}

void ServiceRegistry::_throwMissing(std::type_index type) {
    throw MissingServiceError(readableName(type));
}

void ServiceRegistry::_insert(std::type_index type, Entry entry) {
    _entries.emplace(type, std::move(entry));
    _order.push_back(type);
}

void ServiceRegistry::_remove(std::type_index type) {
    const auto it = _entries.find(type);
    if (it == _entries.end()) {
        return;
    }
    // Out of the table before the close step runs, so a close step that looks itself up (or
    // puts a successor) sees the registry without it.
    Entry entry = std::move(it->second);
    _entries.erase(it);
    _order.erase(std::remove(_order.begin(), _order.end(), type), _order.end());
    entry.close();
}

void ServiceRegistry::clear() {
    while (!_order.empty()) {
        _remove(_order.back());
    }
}

}  // namespace tolvex
