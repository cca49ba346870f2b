#include "support/ui/screenshot.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace tolvex::test {

QString saveScreenshot(QWidget* widget, const QString& name, double scale) {
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    if (!folder.mkpath(QStringLiteral("."))) {
        throw std::runtime_error("cannot create the screenshots folder " +
                                 folder.path().toStdString());
    }
    QPixmap picture(widget->size() * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    widget->render(&picture);
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!picture.save(path, "PNG")) {
        throw std::runtime_error("cannot write the screenshot " + path.toStdString());
    }
    return path;
}

}  // namespace tolvex::test
