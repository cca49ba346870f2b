#include "common/async.h"

#include <exception>

#include "common/app_logger.h"

namespace tolvex {
namespace {

QCoro::Task<> guarded(QCoro::Task<> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        AppLogger::error(what, QString::fromUtf8(e.what()));
    } catch (...) {
        AppLogger::error(what, QStringLiteral("unknown error"));
    }
}

}  // namespace

void startDetached(QCoro::Task<> task, QString what) {
    // The returned task is dropped at once; QCoro lets the frame finish on its own.
    guarded(std::move(task), std::move(what));
}

}  // namespace tolvex
