// Renders one of the app's SVG sources into the PNG that the screens load, at build time, so
// that only the drawings are kept in the repository and no PNG can go stale.
//
//     tolvex_svg_to_png SOURCE.svg OUTPUT.png WIDTH HEIGHT

#include <cstdio>

#include <QImage>
#include <QString>
#include <QSvgRenderer>

#include "assets/svg_image.h"

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "tolvex_svg_to_png: %s\n", qPrintable(message));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        return fail(QStringLiteral("usage: tolvex_svg_to_png SOURCE.svg OUTPUT.png WIDTH HEIGHT"));
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    bool widthOk = false;
    bool heightOk = false;
    const int width = QString::fromLocal8Bit(argv[3]).toInt(&widthOk);
    const int height = QString::fromLocal8Bit(argv[4]).toInt(&heightOk);
    if (!widthOk || !heightOk || width <= 0 || height <= 0) {
        return fail(QStringLiteral("the size must be two positive whole numbers of pixels"));
    }

    const QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        return fail(source + QStringLiteral(" is not a readable SVG file"));
    }
    // A size whose shape differs from the drawing's would stretch it: the render list and the
    // drawing disagree, and one of them has to be fixed.
    const QRectF box = renderer.viewBoxF();
    if (qAbs(box.width() * height - box.height() * width) > 0.01 * box.width() * height) {
        return fail(QStringLiteral("%1 is drawn %2 x %3 but is to be rendered %4 x %5; give it "
                                   "a size of the drawing's proportions")
                        .arg(source)
                        .arg(box.width())
                        .arg(box.height())
                        .arg(width)
                        .arg(height));
    }

    if (!tolvex::renderSvg(source, QSize(width, height), 1).save(output, "PNG")) {
        return fail(QStringLiteral("cannot write ") + output +
                    QStringLiteral("; check that its folder exists and is writable"));
    }
    return 0;
}
