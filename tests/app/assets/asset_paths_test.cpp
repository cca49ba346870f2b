/*
 * Checks flagResource: two-letter country codes map to a flag in any letter case, with UK sharing
 * the GB flag, while empty, missing, non-country and three-letter areas give an empty path. It
 * also checks that every row of the country table has a flag that loads, is 4:3 and draws
 * something.
 */
#include "assets/asset_paths.h"

#include <QSvgRenderer>

#include <gtest/gtest.h>

#include "assets/svg_image.h"
#include "drawing_checks.h"
#include "support/qt_printers.h"
#include "utils/country_table.h"

namespace tolvex {
namespace {

TEST(FlagResourceTest, NamesTheFlagOfACountryAndNothingElse) {
    const QString britain = QStringLiteral(":/assets/flags/gb.svg");
    const std::pair<std::optional<QString>, QString> cases[] = {
        {QStringLiteral("GB"), britain},
        {QStringLiteral("UK"), britain},
        {QStringLiteral("gb"), britain},
        {QStringLiteral("uk"), britain},
        {QStringLiteral("De"), QStringLiteral(":/assets/flags/de.svg")},
        {QString(), QString()},
        {std::nullopt, QString()},
        {QStringLiteral("auto"), QString()},
        // The flag package draws "zz", "eu" and "eo" too, but they are no countries.
        {QStringLiteral("ZZ"), QString()},
        {QStringLiteral("EU"), QString()},
        {QStringLiteral("GBR"), QString()},
    };
    for (const auto& [area, expected] : cases) {
        EXPECT_EQ(flagResource(area), expected)
            << area.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST(FlagResourceTest, EveryCountryHasAFlagThatRenders) {
    for (const CountryRow& row : countryRows()) {
        const QString code = QString::fromLatin1(row.code);
        // An ASSERT failure returns from the whole test, so the trace names the first country that
        // broke.
        SCOPED_TRACE(code.toStdString());
        const QString path = flagResource(code);
        ASSERT_FALSE(path.isEmpty());
        const QSvgRenderer flag(path);
        ASSERT_TRUE(flag.isValid());
        // The package's drawings are 4:3 (some fill it from a view box of another shape).
        const QSize size = flag.defaultSize();
        // Cross-multiplied to stay in integers: 640 by 480 gives 1920 on both sides.
        EXPECT_EQ(size.width() * 3, size.height() * 4);
        EXPECT_TRUE(test::hasVisiblePixels(renderSvg(path, QSize(40, 30), 1)));
    }
}

}  // namespace
}  // namespace tolvex
