/*
 * Keeps one presenter in a function-local static and hands each toast to it; a toast shown while
 * none is set is dropped.
 */
#include "common/toast.h"

#include <utility>

namespace tolvex {
namespace {

Toast::Presenter& storedPresenter() {
    static Toast::Presenter presenter;
    return presenter;
}

}  // namespace

void Toast::setPresenter(Presenter presenter) {
    storedPresenter() = std::move(presenter);
}

void Toast::show(const QString& text, std::chrono::milliseconds duration) {
    if (const auto& presenter = storedPresenter()) {
        presenter(text, duration);
    }
}

}  // namespace tolvex
