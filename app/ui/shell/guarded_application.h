#pragma once

#include <functional>

#include <QApplication>

namespace tolvex {

// Runs one delivery of an event to `receiver`. An error that escapes it is logged
// ("PlatformDispatcher error: " and its text, with the receiver where a stack trace would be) and
// counts as handled (false): the app goes on.
bool deliverGuarded(const QObject* receiver, const std::function<bool()>& deliver);

// The app's QApplication: every event, and every slot an event delivers, goes through
// deliverGuarded.
class GuardedApplication : public QApplication {
    Q_OBJECT

public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tolvex
