#pragma once

#include <memory>

#include <QObject>

namespace tolvex {

// Lets an object go on a later turn of the loop. A coroutine resumed by one of an object's
// own signals (a reply's finished, a socket's disconnected) ends inside that signal, and
// deleting the object there pulls it out from under the code that emitted it.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object != nullptr) {
            object->deleteLater();
        }
    }
};

template <typename T>
using DeleteLaterPtr = std::unique_ptr<T, DeleteLater>;

}  // namespace tolvex
