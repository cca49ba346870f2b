#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "generated/intl/messages_all.h"
#include "support/qt_printers.h"

namespace tolvex {
namespace {

// Whether the text shapes with the default font, and the fonts Qt falls back to, without a
// missing glyph: glyph 0, drawn as an empty box, or a run that no installed font could take
// (Qt then draws boxes from a stand-in without a character map).
bool hasEveryGlyph(const QString& text) {
    QTextLayout layout(text, QFont());
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (run.rawFont().fontTable("cmap").isEmpty() || run.glyphIndexes().contains(0)) {
            return false;
        }
    }
    return true;
}

// The fonts that scripts/setup installs cover every text in every interface language: Arabic
// and Persian, Hindi, Japanese, Korean, Greek, Russian and the Latin ones.
TEST(InterfaceFontsTest, EveryTextOfEveryLanguageHasItsGlyphs) {
    for (const auto& [code, load] : intl::_deferredLibraries()) {
        const intl::MessageLookup* table = intl::_findExact(code);
        ASSERT_NE(table, nullptr) << code.toStdString();
        QStringList missing;
        for (const QString& key : table->keys()) {
            std::optional<QString> text = table->message(key, {});
            if (!text) {
                // The table's one message with two values.
                text = table->m0(QStringLiteral("3"), QStringLiteral("9.99"));
            }
            if (!hasEveryGlyph(*text)) {
                missing.append(key + QStringLiteral(": ") + *text);
            }
        }
        EXPECT_EQ(missing, QStringList()) << code.toStdString();
    }
}

}  // namespace
}  // namespace tolvex
