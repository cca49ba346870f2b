#pragma once

#include <QRgb>

#include "ui/widget/tap_button.h"

namespace tolvex {

// A round mark that can be ticked: a grey ring while unticked, a disc of its colour with a
// white check while ticked. Checkable; a click flips it and reports clicked(bool).
class CheckDisc : public TapButton {
    Q_OBJECT

public:
    CheckDisc(QRgb tickedColour, int diameter, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb _tickedColour;
};

}  // namespace tolvex
