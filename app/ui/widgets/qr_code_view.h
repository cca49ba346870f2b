#pragma once

#include <optional>

#include <QImage>
#include <QString>
#include <QWidget>

#include "ui/widget/qr_code.h"

namespace tolvex {

// Shows one QR code, as large as the widget's smaller side allows, centred on the style's
// background. It paints a picture of the code kept at its size in device pixels, made again
// when the code, the size or the density changes: the code's path takes far longer to build
// than a frame may, and whatever moves above the view has it repainted. Assistive technology
// reads it as a picture, which its owner names by what the code is for.
class QrCodeView : public QWidget {
    Q_OBJECT

public:
    explicit QrCodeView(QWidget* parent = nullptr);

    // An empty text, or one that cannot be encoded (logged), shows the background alone.
    void setCode(const QString& text, QrErrorCorrection level, QrStyle style = {});
    const QString& text() const { return _text; }
    // Whether a code is shown.
    bool hasCode() const { return _painter.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The view as it looks, `pixels` large at `ratio` device pixels a point.
    QImage _draw(QSize pixels, qreal ratio) const;

    QString _text;
    QColor _background = Qt::white;
    std::optional<QrPainter> _painter;
    QImage _picture;
};

}  // namespace tolvex
