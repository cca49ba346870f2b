/*
 * Checks the app's smaller widgets by driving them the way a user or painter does and reading back
 * pixels, sizes and tap counts. The cycle button test clicks a freshly built pill. The list-line
 * test paints text onto a white image and uses `inkOf` to find where dark ink lands. The provider
 * button, `ImageView` and `AssetPicture` tests write throwaway files into a `QTemporaryDir` and
 * inspect the grabbed or painted result. Nothing is shared between tests except the
 * application-wide layout direction, which `ProviderButtonTest` changes.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/style/text_style.h"
#include "ui/widget/asset_picture.h"
#include "ui/widget/image_view.h"
#include "ui/widget/list_cards.h"
#include "ui/widget/my_btn.h"
#include "ui/widget/provider_button.h"

namespace tolvex {
namespace widgets_test_ {
namespace {

TEST(CycleButtonTest, ATapRunsTheActionAndAShortTextStillGetsTheFullPill) {
    int taps = 0;
    QAbstractButton* button = buildCycleBtn(QStringLiteral("Ok"), [&taps] { ++taps; });
    // Sized to its own hint so that the centre click lands on the pill; the height check below
    // shows this hint is 40 tall.
    button->resize(button->sizeHint());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // A two-letter text still gets a pill at least 88 wide.
    EXPECT_GE(button->sizeHint().width(), 88);
    EXPECT_EQ(button->height(), 40);
    // The button has no parent, so the test owns it and deletes it.
    delete button;
}

// Where the ink of a painted line lies: its first and last inked columns, and how tall the ink is
// in the outermost columns at each end (a full stop is short, a letter is not).
struct LineInk {
    // -1 in `left` and `right` means no inked column was found.
    int left = -1;
    int right = -1;
    // These stay 0 when the image has no ink.
    int leftEndHeight = 0;
    int rightEndHeight = 0;
};

// Walks the columns from left to right. The first column with any inked pixel fixes `left`, and
// every later inked column moves `right`. The end heights are measured only once ink has been
// found.
LineInk inkOf(const QImage& image) {
    // Darker than mid grey counts as ink; on the white canvas that is the black text.
    const auto inked = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    // Returns the vertical extent of ink over columns from..to together, for example ink in rows
    // 10 to 20 gives 11.
    const auto heightAt = [&](int from, int to) {
        int top = image.height();
        int bottom = -1;
        for (int x = from; x <= to; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (inked(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // Nothing inked leaves top at the image height and bottom at -1, which gives 0.
        return bottom < top ? 0 : bottom - top + 1;
    };
    LineInk ink;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (inked(x, y)) {
                ink.left = ink.left < 0 ? x : ink.left;
                ink.right = x;
                // One inked pixel is enough to count the column.
                break;
            }
        }
    }
    if (ink.left >= 0) {
        // Two columns at each end, so that a single thin column of a glyph does not decide the
        // height alone.
        ink.leftEndHeight = heightAt(ink.left, ink.left + 1);
        ink.rightEndHeight = heightAt(ink.right - 1, ink.right);
    }
    return ink;
}

// A message or a device name comes from outside: it keeps its own direction (an English
// message's full stop at its end, in an Arabic window too) and stands at the list's leading edge.
TEST(ListCardsTest, ALineFromOutsideKeepsItsOwnDirectionAtTheListsLeadingEdge) {
    // `window` is the painting direction and `text` carries its own script; `stopOnTheRight` says
    // at which end the full stop should appear.
    const struct Case {
        Qt::LayoutDirection window;
        QString text;
        bool stopOnTheRight;
    } cases[] = {
        {Qt::LeftToRight, QStringLiteral("Hello world."), true},
        {Qt::RightToLeft, QStringLiteral("Hello world."), true},
        {Qt::RightToLeft, QStringLiteral("\u0644\u0628\u0646\u0627\u0646."), false},
        {Qt::LeftToRight, QStringLiteral("\u0644\u0628\u0646\u0627\u0646."), false},
    };
    for (const Case& c : cases) {
        QImage image(400, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.direction = c.window;
        option.rect = image.rect();
        {
            QPainter painter(&image);
            paintLine(painter, option, image.rect(), c.text, MyTextStyle::regular(0xFF000000, 24));
        }
        const LineInk ink = inkOf(image);
        ASSERT_GE(ink.left, 0) << c.text.toStdString();
        // The stop's end must be under half as tall as the letter's end: a 4-pixel dot against a
        // 17-pixel letter passes because 8 < 17.
        const int stopEnd = c.stopOnTheRight ? ink.rightEndHeight : ink.leftEndHeight;
        const int letterEnd = c.stopOnTheRight ? ink.leftEndHeight : ink.rightEndHeight;
        EXPECT_LT(stopEnd * 2, letterEnd) << c.text.toStdString() << " in " << c.window;
        // The leading edge follows the window's direction, not the text's: within 10 pixels of the
        // left side, or of the right side of the 400-wide image.
        if (c.window == Qt::LeftToRight) {
            EXPECT_LT(ink.left, 10) << c.text.toStdString();
        } else {
            EXPECT_GT(ink.right, image.width() - 10) << c.text.toStdString();
        }
    }
}

// The icon and the text stand side by side, centred together, the icon first in the reading
// direction: on the right of a right-to-left button.
TEST(ProviderButtonTest, TheIconAndTheTextAreCentredTogetherInBothDirections) {
    // Holds the red icon file for both directions and removes it when the test ends.
    QTemporaryDir folder;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString icon = folder.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(icon));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QApplication::setLayoutDirection(direction);
        ProviderButton button(QStringLiteral("provider"), icon);
        button.setText(
            direction == Qt::LeftToRight
                ? QStringLiteral("Continue with Apple")
                : QStringLiteral("\u0627\u0644\u0645\u062a\u0627\u0628\u0639\u0629 "
                                 "\u0628\u0627\u0633\u062a\u062e\u062f\u0627\u0645 Apple"));
        // Only the width is set; the button keeps its own height.
        button.resize(300, button.height());
        const QImage shot = button.grab().toImage();
        // Inside the outline: the icon's red and the text's dark ink.
        int iconLeft = shot.width();
        int iconRight = -1;
        int textLeft = shot.width();
        int textRight = -1;
        // Scans 4 pixels in from each side to stay inside the outline.
        for (int x = 4; x < shot.width() - 4; ++x) {
            for (int y = 4; y < shot.height() - 4; ++y) {
                const QColor c = shot.pixelColor(x, y);
                // Strong red is the icon; anything else dark is taken as text.
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                    iconLeft = std::min(iconLeft, x);
                    iconRight = std::max(iconRight, x);
                } else if (qGray(c.rgb()) < 128) {
                    textLeft = std::min(textLeft, x);
                    textRight = std::max(textRight, x);
                }
            }
        }
        ASSERT_GE(iconRight, 0) << direction;
        ASSERT_GE(textRight, 0) << direction;
        // Left to right the icon comes first, so the gap runs from the icon's right edge to the
        // text's left edge; right to left it is mirrored.
        const int gap = direction == Qt::LeftToRight ? textLeft - iconRight : iconLeft - textRight;
        EXPECT_GT(gap, 0) << direction;
        // Allows 4 pixels beyond `kGap`.
        EXPECT_LE(gap, ProviderButton::kGap + 4) << direction;
        const int left = std::min(iconLeft, textLeft);
        const int right = std::max(iconRight, textRight);
        // The blank margins on each side must differ by at most 4 pixels. For example, on a
        // 300-wide shot with content from 60 to 238, the margins are 60 and 61.
        EXPECT_LE(std::abs(left - (shot.width() - 1 - right)), 4) << direction;
    }
}

class ImageViewTest : public ::testing::Test {
protected:
    // Writes the bytes into the temporary folder and returns the path. `EXPECT` is used rather
    // than `ASSERT` so that the helper can return a value.
    QString write(const char* name, const QByteArray& bytes) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(ImageViewTest, AFittedPictureKeepsItsProportionsAndAMissingOneTakesNoHeight) {
    const QString wide = write("wide.svg",
                               "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='50'>"
                               "<rect width='200' height='50' fill='#25CE64'/></svg>");
    ImageView* fitted = ImageView::fittingWidth(wide, 100);
    // A 200x50 drawing fitted to width 100 keeps its 4:1 ratio, so its height is 25.
    EXPECT_EQ(fitted->size(), QSize(100, 25));

    ImageView* missing = ImageView::fittingWidth(folder.filePath(QStringLiteral("none.png")), 100);
    // An unreadable path keeps the asked width but takes no height.
    EXPECT_EQ(missing->size(), QSize(100, 0));
    delete fitted;
    delete missing;
}

TEST_F(ImageViewTest, ABitmapTakesItsSizeFromItsHeaderAndItsNameAndNullsDrawNothing) {
    QImage square(80, 80, QImage::Format_RGB32);
    square.fill(Qt::red);
    const QString plain = folder.filePath(QStringLiteral("plain.png"));
    // The @2x name halves the natural size, so 80 pixels become 40 points.
    const QString dense = folder.filePath(QStringLiteral("icon@2x.png"));
    ASSERT_TRUE(square.save(plain, "PNG"));
    ASSERT_TRUE(square.save(dense, "PNG"));
    const QString notAnImage = write("broken.png", "not an image");
    struct Case {
        const char* name;
        QString path;
        QSizeF natural;
    };
    const Case cases[] = {
        {"a plain name", plain, QSizeF(80, 80)},
        {"twice the density", dense, QSizeF(40, 40)},
        {"no such file", folder.filePath(QStringLiteral("none.png")), QSizeF()},
        {"not an image", notAnImage, QSizeF()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AssetPicture picture(c.path);
        EXPECT_EQ(picture.naturalSize(), c.natural);
        // `QSizeF()` is invalid and therefore empty, so both failure cases must report null.
        EXPECT_EQ(picture.isNull(), c.natural.isEmpty());
        QImage canvas(20, 20, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        picture.paint(painter, QRectF(0, 0, 20, 20));
        painter.end();
        // The canvas centre turns red only if something was drawn; otherwise it stays white.
        EXPECT_EQ(canvas.pixelColor(10, 10),
                  c.natural.isEmpty() ? QColor(Qt::white) : QColor(Qt::red));
    }
}

TEST_F(ImageViewTest, APictureIsDrawnFromPixelsOfTheSizeItIsDrawnAtEachTime) {
    // Columns of two red and two blue pixels: at half the size they are one pixel each, at a
    // quarter a purple blur, so pixels kept from another size show.
    QImage stripes(200, 100, QImage::Format_RGB32);
    // The SVG describes the same stripes as the bitmap, one 2-wide rect at each even x.
    QByteArray drawing = "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>";
    for (int x = 0; x < stripes.width(); ++x) {
        // Columns 0 and 1 are red, columns 2 and 3 blue, and so on.
        const bool red = (x / 2) % 2 == 0;
        for (int y = 0; y < stripes.height(); ++y) {
            stripes.setPixel(x, y, red ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        }
        if (x % 2 == 0) {
            drawing += "<rect x='" + QByteArray::number(x) + "' width='2' height='100' fill='" +
                       (red ? "#FF0000" : "#0000FF") + "'/>";
        }
    }
    drawing += "</svg>";
    const QString bitmap = folder.filePath(QStringLiteral("stripes.png"));
    ASSERT_TRUE(stripes.save(bitmap, "PNG"));
    const QString vector = write("stripes.svg", drawing);
    const auto red = [](QColor c) { return c.red() > 225 && c.blue() < 30; };
    const auto blue = [](QColor c) { return c.blue() > 225 && c.red() < 30; };
    const auto purple = [](QColor c) { return c.red() > 80 && c.blue() > 80; };
    struct Step {
        QSize size;  // in points
        qreal ratio;
        bool stripesShow;
    };
    // The last step asks for 100 x 50 device pixels again, through twice the density.
    const Step steps[] = {
        {{100, 50}, 1, true}, {{50, 25}, 1, false}, {{100, 50}, 1, true}, {{50, 25}, 2, true}};
    for (const QString& path : {bitmap, vector}) {
        const AssetPicture picture(path);
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << path.toStdString() << " " << step.size.width()
                                            << " points wide at " << step.ratio);
            // The device size is the size in points times the ratio.
            QImage canvas(step.size * step.ratio, QImage::Format_RGB32);
            canvas.setDevicePixelRatio(step.ratio);
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            picture.paint(painter, QRectF(QPointF(), step.size));
            painter.end();
            const int middle = canvas.height() / 2;
            // The first two device columns in the middle row should hold one red and one blue
            // stripe, or both be purple.
            const QColor first = canvas.pixelColor(0, middle);
            const QColor second = canvas.pixelColor(1, middle);
            if (step.stripesShow) {
                EXPECT_TRUE(red(first) && blue(second))
                    << first.name().toStdString() << " " << second.name().toStdString();
            } else {
                EXPECT_TRUE(purple(first) && purple(second)) << first.name().toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace widgets_test_
}  // namespace tolvex
