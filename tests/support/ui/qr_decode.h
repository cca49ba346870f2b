#pragma once

#include <QImage>
#include <QString>

namespace tolvex::test {

// What zbarimg (Debian's zbar-tools) reads from the PNG file at `path`; empty when it finds no
// code. A missing zbarimg fails the test.
QString decodeQrFile(const QString& path);
// The same for an image, saved to a temporary file first.
QString decodeQr(const QImage& image);

}  // namespace tolvex::test
