/*
 * Keeps one fixed list of font families, built on first use, in fallback order, and makes it the
 * application's default font.
 */
#include "ui/style/app_fonts.h"

#include <QApplication>
#include <QFont>

namespace tolvex {

const QStringList& AppFonts::families() {
    static const QStringList list{
        QStringLiteral("Noto Sans"),
        QStringLiteral("Noto Sans Arabic"),
        QStringLiteral("Noto Sans Devanagari"),
        QStringLiteral("Noto Sans CJK JP"),
        QStringLiteral("DejaVu Sans"),
    };
    return list;
}

void AppFonts::install() {
    // Starts from the current default font, so its size and style stay and only the families
    // change.
    QFont font = QApplication::font();
    font.setFamilies(families());
    QApplication::setFont(font);
}

}  // namespace tolvex
