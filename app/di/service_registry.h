#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

namespace tolvex {

// What require<T>() throws when the registry holds no T. what() names the type.
class MissingServiceError : public std::logic_error {
public:
    explicit MissingServiceError(const std::string& typeName);
};

// The app's objects found by type: the engine's services and the app-wide controllers, put
// once at start-up, and the page controllers that their pages put while they are open. Putting
// an object runs its set-up step (`onInit()`, when the type has one); removing it runs its close
// step (`onClose()`) and deletes it. One process-wide instance; the event loop's thread only.
//
// Lookups: require<T>() for what must be there (the tab lines, route factories and dialog openers
// look up what a page or dialog is handed), find<T>() only where absence is normal (a peer
// controller a test may leave out, a service gone at exit) and handled at that line.
class ServiceRegistry {
public:
    ServiceRegistry() = default;
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    static ServiceRegistry& instance();

    // Takes the object and runs its set-up step. When an object of the type is there already,
    // that one stays and the new one is dropped unopened; the one in the registry is returned.
    template <typename T>
    T* put(std::unique_ptr<T> object) {
        const std::type_index type(typeid(T));
        if (auto* existing = _find(type)) {
            return static_cast<T*>(existing);
        }
        T* raw = object.get();
        _insert(type, Entry{std::shared_ptr<void>(std::move(object)), [raw] { _close(raw); }});
        _open(raw);
        return raw;
    }

    // The object of that type, or nullptr.
    template <typename T>
    T* find() const {
        return static_cast<T*>(_find(std::type_index(typeid(T))));
    }

    // The object of that type. Throws MissingServiceError, naming the type, when none is there.
    template <typename T>
    T& require() const {
        T* object = find<T>();
        if (object == nullptr) {
            _throwMissing(std::type_index(typeid(T)));
        }
        return *object;
    }

    // Runs the close step and deletes the object; nothing when none is there.
    template <typename T>
    void remove() {
        _remove(std::type_index(typeid(T)));
    }

    // Closes and deletes every object, the last put first (exit, and tests).
    void clear();

private:
    struct Entry {
        std::shared_ptr<void> object;
        std::function<void()> close;
    };

    template <typename T>
    static void _open(T* object) {
        if constexpr (requires { object->onInit(); }) {
            object->onInit();
        }
    }
    template <typename T>
    static void _close(T* object) {
        if constexpr (requires { object->onClose(); }) {
            object->onClose();
        }
    }

    void* _find(std::type_index type) const;
    [[noreturn]] static void _throwMissing(std::type_index type);
    void _insert(std::type_index type, Entry entry);
    void _remove(std::type_index type);

    std::map<std::type_index, Entry> _entries;
    // Put order, so that clear() closes the later objects (which may use the earlier) first.
    std::vector<std::type_index> _order;
};

}  // namespace tolvex
