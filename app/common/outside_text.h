#pragma once

#include <QString>

namespace tolvex {

// A text from outside the app that it quotes (a server's message, the core's failure) goes into
// a toast and the log. An error page megabytes long must neither fill the window nor rotate
// the log away, so it is cut after kMaxOutsideTextLength characters, an ellipsis marking the
// cut; never in the middle of a character. The secrets the app holds are masked before the cut
// (the log's cleaning after it would no longer know half of one), and a cut that leaves the
// beginning of one masks that beginning too.
inline constexpr qsizetype kMaxOutsideTextLength = 300;

QString shortenedOutsideText(const QString& text);

}  // namespace tolvex
