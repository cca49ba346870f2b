#include "ui/widget/scaled_icon.h"

#include <utility>

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace tolvex {
namespace scaled_icon_ {
namespace {

class ScaledOnRequestEngine : public QIconEngine {
public:
    ScaledOnRequestEngine(QString path, QList<QSize> offered)
        : _path(std::move(path)), _offered(std::move(offered)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (size.isEmpty()) {
            return {};
        }
        auto kept = _scaled.constFind(size);
        if (kept != _scaled.constEnd()) {
            return *kept;
        }
        const QImage file(_path);
        QPixmap scaled;
        if (!file.isNull()) {
            scaled = QPixmap::fromImage(
                file.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        _scaled.insert(size, scaled);
        return scaled;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        // In device pixels: the painter draws it into the rectangle one to one.
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return _offered; }

    QIconEngine* clone() const override { return new scaled_icon_::ScaledOnRequestEngine(_path, _offered); }

    QString key() const override { return QStringLiteral("ScaledOnRequest"); }

private:
    QString _path;
    QList<QSize> _offered;
    // A null pixmap for a file that could not be read, so that it is not read again.
    QHash<QSize, QPixmap> _scaled;
};

}  // namespace
}  // namespace scaled_icon_

QIcon scaledOnRequestIcon(const QString& path, QList<QSize> offered) {
    return QIcon(new scaled_icon_::ScaledOnRequestEngine(path, std::move(offered)));
}

}  // namespace tolvex
