/*
 * Renders a widget, or takes a ready image, and writes it as a PNG under a screenshots folder
 * beside the program, returning the path and throwing std::runtime_error on failure.
 */
#include "support/ui/screenshot.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace tolvex::test {

QString saveScreenshot(QWidget* widget, const QString& name, double scale) {
    // At scale 2 a 500 x 700 widget fills a 1000 x 1400 pixmap, while the device pixel ratio keeps
    // the widget painting in 500 x 700 logical units.
    QPixmap picture(widget->size() * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    widget->render(&picture);
    return saveScreenshot(picture.toImage(), name);
}

QString saveScreenshot(const QImage& picture, const QString& name) {
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!QDir().mkpath(QFileInfo(path).path())) {
        throw std::runtime_error("cannot create the screenshots folder " +
                                 QFileInfo(path).path().toStdString());
    }
    if (!picture.save(path, "PNG")) {
        throw std::runtime_error("cannot write the screenshot " + path.toStdString());
    }
    return path;
}

}  // namespace tolvex::test
