#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace tolvex {

// `text` broken into at most `lines` lines of `width` pixels in `font`: at word boundaries, or
// anywhere in a word longer than a line, laid out in the text's own direction, without the
// blanks at the breaks. The last line holds the rest of the text, which whoever paints it cuts
// with an ellipsis where it is still too long.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int lines);

}  // namespace tolvex
