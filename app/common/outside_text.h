#pragma once

#include <QString>

namespace tolvex {

// A text from outside the app that it quotes (a server's message, the core's failure) goes into
// a toast and the log. An error page megabytes long must neither fill the window nor rotate
// the log away, so it is cut after kMaxOutsideTextLength characters, an ellipsis marking the
// cut; never in the middle of a character.
inline constexpr qsizetype kMaxOutsideTextLength = 300;

QString shortenedOutsideText(const QString& text);

}  // namespace tolvex
