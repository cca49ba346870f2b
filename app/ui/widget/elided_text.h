#pragma once

#include <QString>

#include "ui/style/text_style.h"
#include "ui/widget/tap_button.h"

namespace tolvex {

// One line of text that a narrow space cuts with an ellipsis rather than off. It asks for the
// room of its whole text but takes less when the layout has less. A tappable one is pressed
// like a link, by the pointer or from the keyboard; an untappable one takes neither a press
// nor the focus, and assistive technology reads it as text.
class ElidedText : public TapButton {
    Q_OBJECT

public:
    explicit ElidedText(QWidget* parent = nullptr);

    const QString& text() const { return _text; }
    void setText(const QString& text);
    void setStyle(const MyTextStyle& style);
    void setTappable(bool tappable);
    bool isTappable() const { return _tappable; }
    // What the line shows in its present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    // A press on a line that is only read goes to what lies beneath, as on a label.
    bool hitButton(const QPoint& position) const override;

private:
    // Not the button's text, which would make a shortcut of an "&" in an address or a link.
    QString _text;
    bool _tappable = false;
};

}  // namespace tolvex
