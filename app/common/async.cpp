#include "common/async.h"

#include <exception>

#include "common/app_logger.h"
#include "common/error_text.h"

namespace tolvex {
namespace {

QCoro::Task<> guarded(QCoro::Task<> task, QString what) {
    try {
        co_await std::move(task);
    } catch (...) {
        AppLogger::error(what, errorText(std::current_exception()));
    }
}

}  // namespace

void startDetached(QCoro::Task<> task, QString what) {
    // The returned task is dropped at once; QCoro lets the frame finish on its own.
    guarded(std::move(task), std::move(what));
}

}  // namespace tolvex
