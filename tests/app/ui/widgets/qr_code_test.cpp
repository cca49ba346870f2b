#include "ui/widget/qr_code.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "support/ui/qr_decode.h"
#include "ui/widgets/qr_code_view.h"

namespace tolvex {
namespace qr_code_test_ {
namespace {

const QString kLink = QStringLiteral("https://tolvex.com/share?code=83125407");

// Stands in for the app icon: a green tile with dark bars, which wipe out the modules under
// it if the pad or the level do not leave room for it.
QImage centreImage() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(0xFF25CE64));
    QPainter painter(&image);
    painter.fillRect(8, 8, 16, 48, Qt::black);
    painter.fillRect(40, 8, 16, 48, Qt::black);
    return image;
}

class QrCodeTest : public ::testing::Test {};

TEST_F(QrCodeTest, TheExportedImageDecodesBackToItsTextInBothShapesAndSizes) {
    const QrCode code = QrCode::encode(kLink, QrErrorCorrection::high);
    for (const QrModuleShape shape : {QrModuleShape::square, QrModuleShape::rounded}) {
        for (const int pixels : {400, 4000}) {
            SCOPED_TRACE(testing::Message() << "rounded " << (shape == QrModuleShape::rounded)
                                            << ", " << pixels << " px");
            QrStyle style;
            style.shape = shape;
            style.centreImage = centreImage();
            const QImage image = QrPainter(code, style).toImage(pixels);

            EXPECT_EQ(image.size(), QSize(pixels, pixels));
            EXPECT_EQ(test::decodeQr(image), kLink);
            // The centre image is there, on its pad.
            EXPECT_EQ(image.pixelColor(pixels / 2, pixels / 2), QColor(0xFF25CE64));
        }
    }
}

// The export paints in strips of rows; the picture must be that of one paint, with no seam
// or shift where strips meet, for sizes that are and are not a whole number of strips.
TEST_F(QrCodeTest, TheExportedImageIsOnePaintOfTheCode) {
    QrStyle style;
    style.shape = QrModuleShape::rounded;
    style.centreImage = centreImage();
    const QrPainter code(QrCode::encode(kLink, QrErrorCorrection::high), style);
    for (const int pixels : {50, 640, 1001}) {
        SCOPED_TRACE(pixels);
        QImage whole(pixels, pixels, QImage::Format_RGB32);
        whole.fill(style.background);
        QPainter painter(&whole);
        code.paint(painter, QRectF(0, 0, pixels, pixels));
        painter.end();
        EXPECT_EQ(code.toImage(pixels), whole);
    }
}

TEST_F(QrCodeTest, TheOnScreenViewDrawsTheCodeItHoldsAtTheSizeItHas) {
    QrStyle style;
    style.shape = QrModuleShape::rounded;
    style.centreImage = centreImage();
    const QString other = QStringLiteral("https://tolvex.com/share?code=55501234");
    // Each step paints the view again; the second keeps code and size, so it draws what the
    // first kept.
    struct Step {
        const char* what;
        QString text;
        int side;
    };
    const Step steps[] = {
        {"first paint", kLink, 400},
        {"the same code again", kLink, 400},
        {"another code", other, 400},
        {"another size", other, 250},
    };
    QrCodeView view;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        view.resize(step.side, step.side);
        if (view.text() != step.text) {
            view.setCode(step.text, QrErrorCorrection::high, style);
        }
        ASSERT_TRUE(view.hasCode());
        QImage expected(step.side, step.side, QImage::Format_ARGB32_Premultiplied);
        expected.fill(style.background);
        QPainter painter(&expected);
        QrPainter(QrCode::encode(step.text, QrErrorCorrection::high), style)
            .paint(painter, QRectF(0, 0, step.side, step.side));
        painter.end();

        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, expected.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(test::decodeQr(shown), step.text);
    }
}

TEST_F(QrCodeTest, TheLevelIsTheOneAskedFor) {
    // The same text needs a larger symbol for more error correction.
    EXPECT_LT(QrCode::encode(kLink, QrErrorCorrection::low).size(),
              QrCode::encode(kLink, QrErrorCorrection::high).size());
}

TEST_F(QrCodeTest, TextsThatCannotBeEncodedAreRefused) {
    const QString tooLong(1300, u'x');
    EXPECT_THROW(QrCode::encode(QString(), QrErrorCorrection::high), QrCodeError);
    EXPECT_THROW(QrCode::encode(tooLong, QrErrorCorrection::high), QrCodeError);
    EXPECT_NO_THROW(QrCode::encode(tooLong, QrErrorCorrection::low));

    QrCodeView view;
    view.setCode(tooLong, QrErrorCorrection::high);
    EXPECT_FALSE(view.hasCode());
    view.setCode(QString(), QrErrorCorrection::high);
    EXPECT_FALSE(view.hasCode());
}

}  // namespace
}  // namespace qr_code_test_
}  // namespace tolvex
