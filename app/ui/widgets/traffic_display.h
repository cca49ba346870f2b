#pragma once

#include <QString>
#include <QWidget>

#include "bean/traffic.h"
#include "ui/widget/asset_picture.h"

namespace tolvex {

// The live speed: two rows at the end of the view, 15 scaled apart: the upload icon, the
// upload label and the upload speed, then the same for download. A speed is the sample's value
// with exactly one decimal and its unit directly after it ("0.0kb/s").
//
// Its width is kept for speeds up to four digits before the point, so a new sample repaints
// this view alone and lays nothing out again. Assistive technology reads both rows as one text.
class TrafficDisplay : public QWidget {
    Q_OBJECT

public:
    explicit TrafficDisplay(QWidget* parent = nullptr);

    static QString speedText(double value, const QString& unit);

    const Traffic& sample() const { return _sample; }
    void setSample(const Traffic& sample);
    // "Upload:" and "Download:" in the interface language.
    void setLabels(const QString& upload, const QString& download);

    QString uploadText() const { return speedText(_sample.up, _sample.upUnit); }
    QString downloadText() const { return speedText(_sample.down, _sample.downUnit); }
    // Both rows, label and speed, as assistive technology reads them.
    QString spokenText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double rowHeight() const;
    double speedRoom() const;

    Traffic _sample;
    QString _uploadLabel;
    QString _downloadLabel;
    AssetPicture _uploadIcon;
    AssetPicture _downloadIcon;
};

}  // namespace tolvex
