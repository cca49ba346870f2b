#include "ui/widget/qr_code.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "support/ui/qr_decode.h"
#include "ui/widgets/qr_code_view.h"

namespace tolvex {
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

TEST_F(QrCodeTest, TheOnScreenViewDrawsTheSameCode) {
    QrCodeView view;
    view.resize(400, 400);
    QrStyle style;
    style.shape = QrModuleShape::rounded;
    style.centreImage = centreImage();
    view.setCode(kLink, QrErrorCorrection::high, style);

    ASSERT_TRUE(view.hasCode());
    EXPECT_EQ(test::decodeQr(view.grab().toImage()), kLink);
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
}  // namespace tolvex
