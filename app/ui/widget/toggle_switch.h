#pragma once

#include "ui/widget/tap_button.h"

namespace tolvex {

// An on/off switch: a rounded track, green while on, with a white knob at the end of its
// state. A click flips it and reports clicked(bool); setChecked() moves it without a click.
class ToggleSwitch : public TapButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvex
