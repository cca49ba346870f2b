#include "di/service_registry.h"

#include <algorithm>

namespace tolvex {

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
