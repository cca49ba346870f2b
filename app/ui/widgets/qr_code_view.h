#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "ui/widget/qr_code.h"

namespace tolvex {

// Shows one QR code, as large as the widget's smaller side allows, centred on the style's
// background.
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
    QString _text;
    QColor _background = Qt::white;
    std::optional<QrPainter> _painter;
};

}  // namespace tolvex
