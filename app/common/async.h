#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace tolvex {

// Starts work that nobody awaits. Whatever the task throws is logged under `what` instead of
// vanishing with the coroutine frame; nothing escapes into the signal or slot that started it.
void startDetached(QCoro::Task<> task, QString what);

}  // namespace tolvex
