#pragma once

#include <QRgb>

#include "ui/style/text_style.h"
#include "ui/widget/tap_button.h"

namespace tolvex {

// A button drawn as a filled rounded rectangle with its text centred: the green, yellow and
// pill buttons of the screens. A press darkens the fill; a disabled button fades.
class FilledButton : public TapButton {
    Q_OBJECT

public:
    struct Look {
        QRgb fill;
        MyTextStyle text;
        // Clamped to half the height, which draws a pill.
        double cornerRadius;
        int height;
        int minimumWidth = 0;
    };

    FilledButton(const QString& text, Look look, QWidget* parent = nullptr);

    // A new look, for a screen whose scaled sizes changed.
    void setLook(Look look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLook();

    Look _look;
};

}  // namespace tolvex
