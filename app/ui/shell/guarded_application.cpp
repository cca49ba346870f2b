/*
 * Sends every event delivery through a catch-all. An exception that escapes a handler is logged
 * with the receiver's class and object name, and the app keeps running.
 */
#include "ui/shell/guarded_application.h"

#include <exception>

#include "common/app_logger.h"
#include "common/error_text.h"

namespace tolvex {
namespace guarded_application_ {
namespace {

// Names the receiver for the log by its class, then its object name in quotes when it has one, for
// example: TitleBarButton "windowClose".
QString describe(const QObject* receiver) {
    if (receiver == nullptr) {
        return QStringLiteral("no object");
    }
    QString text = QString::fromLatin1(receiver->metaObject()->className());
    if (!receiver->objectName().isEmpty()) {
        text += QStringLiteral(" \"%1\"").arg(receiver->objectName());
    }
    return text;
}

}  // namespace
}  // namespace guarded_application_

bool deliverGuarded(const QObject* receiver, const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (...) {
        // C++ gives no stack trace here; where it happened stands in its place.
        AppLogger::error(
            QStringLiteral("PlatformDispatcher error: ") + errorText(std::current_exception()),
            QStringLiteral("in an event handler of ") + guarded_application_::describe(receiver));
        // Returning false tells Qt the event counts as not handled.
        return false;
    }
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    // Runs QApplication's own delivery inside the guard. The lambda captures receiver and event by
    // reference and is only used during this call.
    return deliverGuarded(receiver, [&] { return QApplication::notify(receiver, event); });
}

}  // namespace tolvex
