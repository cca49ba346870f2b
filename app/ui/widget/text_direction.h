#pragma once

#include <QString>

namespace tolvex {

// The direction `text` reads in: that of its first letter that has one, left to right when none
// has. A text from outside (a message, a device's or a node's name) is laid out in it, not in
// the window's: in the window's, an English message's full stop stands before its first word in
// an Arabic window, and "(West)" turns into ")West(".
Qt::LayoutDirection textDirection(const QString& text);

}  // namespace tolvex
