/*
 * Breaks text with a QTextLayout, giving each line the same width, and cuts the original string at
 * each line's start and length.
 */
#include "ui/widget/text_lines.h"

#include <QTextLayout>
#include <QTextOption>

#include "ui/widget/text_direction.h"

namespace tolvex {

QStringList wrappedLines(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    QTextOption wrapping;
    wrapping.setTextDirection(textDirection(text));
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    QStringList broken;
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // The last allowed line takes everything after its start, not just its own length, so
        // nothing beyond it is lost; with lines = 2, the second string is the whole rest.
        const bool last = n == lines - 1;
        const QString part =
            last ? text.mid(line.textStart()) : text.mid(line.textStart(), line.textLength());
        // A piece that is blank once trimmed is skipped, so fewer than `lines` strings can come
        // back.
        if (!part.trimmed().isEmpty()) {
            broken.append(part.trimmed());
        }
    }
    layout.endLayout();
    return broken;
}

}  // namespace tolvex
