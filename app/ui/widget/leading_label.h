#pragma once

#include <QLabel>

namespace tolvex {

// A plain-text label aligned to the leading edge of the layout's reading direction, whatever
// the direction of its own text: a language's own name or a brand name stays on the right in
// an Arabic screen, where a QLabel would follow the text and put it on the left.
class LeadingLabel : public QLabel {
    Q_OBJECT

public:
    explicit LeadingLabel(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void alignToLayout();
};

}  // namespace tolvex
