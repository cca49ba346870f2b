#include <QDirIterator>
#include <QImage>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include "assets/svg_image.h"
#include "drawing_checks.h"
#include "services/config_transformer_service.h"
#include "support/qt_printers.h"

namespace tolvex {
namespace {

// A PNG image that a screen names, and the logical size it is shown at.
struct ShownImage {
    QString path;
    QSize shownAt;
};

// The screens' PNG images, the rule-set icons (named by the rule-set table) included.
QList<ShownImage> shownImages() {
    const auto image = [](const char* name, int width, int height) {
        return ShownImage{QStringLiteral(":/assets/images/") + QLatin1String(name),
                          QSize(width, height)};
    };
    QList<ShownImage> images = {
        image("android.png", 40, 40),
        // The settings page's 176 x 176 is its largest use on screen.
        image("app_icon.png", 176, 176),
        image("app_logo_big.png", 48, 48),
        image("apple-filled.png", 40, 40),
        image("checkbox_default@2x.png", 40, 40),
        image("checkbox_selected@2x.png", 40, 40),
        image("close.png", 40, 40),
        image("devices_other.png", 120, 120),
        image("icon_apple@2x.png", 24, 24),
        image("icon_copy@2x.png", 24, 24),
        image("icon_google@2x.png", 24, 24),
        image("icon_limit_down@2x.png", 30, 30),
        image("icon_limit_up@2x.png", 30, 30),
        image("icon_lock.png", 25, 25),
        image("icon_right.png", 40, 40),
        image("icon_vip@2x.png", 25, 25),
        image("icon_vip_dialog.png", 150, 150),
        image("img_growup@2x.png", 240, 160),
        image("img_logo@2x.png", 120, 120),
        image("img_share@2x.png", 400, 200),
        image("no_message.png", 100, 100),
        image("os_linux.png", 40, 40),
        image("os_mac.png", 40, 40),
        image("os_windows.png", 40, 40),
        image("update_bg_app_top.png", 250, 125),
        image("update_ic_close.png", 30, 30),
    };
    for (const RuleSetRow& row : ConfigTransformerService::rawRuleSet()) {
        images.append({QStringLiteral(":/assets/images/tag/") + row.icon, QSize(40, 40)});
    }
    return images;
}

// Every SVG among the images, the flags aside.
QStringList svgImages() {
    QStringList paths;
    QDirIterator it(QStringLiteral(":/assets/images"), {QStringLiteral("*.svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths.append(it.next());
    }
    paths.sort();
    return paths;
}

// The SVG images that the screens name: the home page's backdrop, the node sections' expand
// icons, and the icons that they name only by role.
const char* const kNamedSvgs[] = {
    "bg_top.svg",
    "icon_expand_no.svg",
    "icon_expand_yes.svg",
    "ui/home_filled.svg",
    "ui/home_outlined.svg",
    "ui/account_filled.svg",
    "ui/account_outlined.svg",
    "ui/share_filled.svg",
    "ui/share_outlined.svg",
    "ui/message_filled.svg",
    "ui/message_outlined.svg",
    "ui/settings_filled.svg",
    "ui/settings_outlined.svg",
    "ui/expand_arrow.svg",
    "ui/dashboard.svg",
    "ui/minimize.svg",
    "ui/close.svg",
    "ui/back.svg",
    "ui/delete.svg",
    "ui/check.svg",
    "ui/chevron.svg",
};

// The grey of the sidebar's rows.
const QColor kRowGrey(0x8A, 0x91, 0x9C);

bool isSingleColourIcon(const QString& path) {
    return path.startsWith(u":/assets/images/ui/");
}

QString nameOf(const QString& path) {
    return path.mid(QStringLiteral(":/assets/images/").size());
}

// Each image as a 1x and a 2x screen show it, in a contact sheet for a person to look at.
void addAsShown(test::ContactSheet& sheet, const QString& name, QImage image, QSize shownAt) {
    image.setDevicePixelRatio(1);
    sheet.add(name, image.scaled(shownAt, Qt::KeepAspectRatio, Qt::SmoothTransformation),
              image.scaled(shownAt * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

TEST(ImagesTest, EveryPngLoadsSharpForTwiceItsShownSize) {
    test::ContactSheet icons;
    test::ContactSheet pictures;
    for (const auto& [path, shownAt] : shownImages()) {
        SCOPED_TRACE(path.toStdString());
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << "missing or unreadable";
        addAsShown(shownAt.width() <= 64 ? icons : pictures, nameOf(path), image, shownAt);
        EXPECT_TRUE(test::hasVisiblePixels(image));
        if (path.endsWith(u"@2x.png")) {
            // Qt reads "@2x" as a device pixel ratio of 2: it shows at exactly its shown size.
            EXPECT_EQ(image.size(), shownAt * 2);
            EXPECT_EQ(image.devicePixelRatio(), 2.0);
            EXPECT_EQ(image.deviceIndependentSize(), QSizeF(shownAt));
        } else {
            EXPECT_GE(image.width(), 2 * shownAt.width());
            EXPECT_GE(image.height(), 2 * shownAt.height());
            EXPECT_EQ(qint64(image.width()) * shownAt.height(),
                      qint64(image.height()) * shownAt.width())
                << "drawn in other proportions than it is shown";
        }
    }
    // The tray draws its icon one pixel to a pixel, at the size of each file.
    QDirIterator tray(QStringLiteral(":/assets/images/tray"), QDir::Files);
    while (tray.hasNext()) {
        const QImage image(tray.next());
        EXPECT_TRUE(test::hasVisiblePixels(image)) << tray.filePath().toStdString();
        icons.add(nameOf(tray.filePath()), image, image);
    }
    // Under the tests' build folder: contact_sheets/.
    EXPECT_FALSE(icons.save(QStringLiteral("png_icons.png")).isEmpty());
    EXPECT_FALSE(pictures.save(QStringLiteral("png_pictures.png")).isEmpty());
}

TEST(ImagesTest, EverySvgRendersInItsOwnProportions) {
    const QStringList paths = svgImages();
    for (const char* name : kNamedSvgs) {
        EXPECT_TRUE(paths.contains(QStringLiteral(":/assets/images/") + QLatin1String(name)))
            << name;
    }
    test::ContactSheet sheet;
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QSvgRenderer renderer(path);
        ASSERT_TRUE(renderer.isValid());
        const QSize size = renderer.defaultSize();
        EXPECT_EQ(size, renderer.viewBox().size());
        const QImage at2x = renderSvg(path, size, 2);
        EXPECT_TRUE(test::hasVisiblePixels(at2x));
        if (isSingleColourIcon(path)) {
            // Grey as in the sidebar's rows and white as on its highlight.
            sheet.add(nameOf(path), tintedIcon(path, size, 1, kRowGrey),
                      tintedIcon(path, size, 2, kRowGrey));
            sheet.add(nameOf(path) + QStringLiteral(" white"), tintedIcon(path, size, 1, Qt::white),
                      tintedIcon(path, size, 2, Qt::white));
        } else {
            sheet.add(nameOf(path), renderSvg(path, size, 1), at2x);
        }
    }
    EXPECT_FALSE(sheet.save(QStringLiteral("svg_icons.png")).isEmpty());
}

TEST(ImagesTest, SingleColourIconsTakeTheColourTheyAreShownIn) {
    for (const QString& path : svgImages()) {
        if (!isSingleColourIcon(path)) {
            continue;
        }
        SCOPED_TRACE(path.toStdString());
        const QImage icon =
            tintedIcon(path, QSize(24, 24), 2, kRowGrey).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), QSize(48, 48));
        EXPECT_EQ(icon.devicePixelRatio(), 2.0);
        bool covered = false;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb pixel = icon.pixel(x, y);
                if (qAlpha(pixel) == 255) {
                    covered = true;
                    ASSERT_EQ(QColor::fromRgba(pixel), kRowGrey) << x << "," << y;
                }
            }
        }
        EXPECT_TRUE(covered);
    }
    EXPECT_TRUE(
        tintedIcon(QStringLiteral(":/assets/images/ui/none.svg"), QSize(24, 24), 1, kRowGrey)
            .isNull());
}

}  // namespace
}  // namespace tolvex
