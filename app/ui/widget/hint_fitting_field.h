#pragma once

#include <QLineEdit>

namespace tolvex {

// A text field that asks its layout for room for its whole hint: a plain field asks for a fixed
// width of a few letters whatever its hint, and Qt cuts a hint that does not fit with an
// ellipsis ("Enter verification co…" beside the recovery's code button). Whoever sets the hint
// lets the layout know (updateGeometry).
class HintFittingField : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    QSize minimumSizeHint() const override;
};

}  // namespace tolvex
