/*
 * Reads QR codes by running the zbarimg tool. decodeQr saves the image as a PNG in a temporary
 * folder and hands the path to decodeQrFile, which returns the trimmed text the tool printed.
 */
#include "support/ui/qr_decode.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvex::test {

QString decodeQrFile(const QString& path) {
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty()) {
        ADD_FAILURE() << "zbarimg is missing: scripts/setup installs it (zbar-tools)";
        return {};
    }
    QProcess zbar;
    // --raw prints only the decoded data, without a symbology prefix; -q leaves out the scan
    // summary.
    zbar.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    EXPECT_TRUE(zbar.waitForFinished(60000));
    // The output is read even after a failed wait, so a timeout gives whatever was printed up to
    // then.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

QString decodeQr(const QImage& image) {
    // The folder and the PNG stay until this function returns, after zbarimg has finished reading
    // them.
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    EXPECT_TRUE(image.save(path, "PNG"));
    return decodeQrFile(path);
}

}  // namespace tolvex::test
