#pragma once

#include "ui/style/button_looks.h"
#include "ui/widget/tap_button.h"

namespace tolvex {

// A button drawn as a filled rounded rectangle with its text centred: the looks of
// ui/style/button_looks.h. A press darkens the fill; a disabled button fades.
class FilledButton : public TapButton {
    Q_OBJECT

public:
    FilledButton(const QString& text, ButtonLook look, QWidget* parent = nullptr);

    // A new look, for a screen whose scaled sizes changed.
    void setLook(ButtonLook look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLook();

    ButtonLook _look;
};

}  // namespace tolvex
