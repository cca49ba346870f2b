#pragma once

#include <QString>
#include <QWidget>

#include "ui/style/text_style.h"

namespace tolvex {

// One line of text that a narrow space cuts with an ellipsis rather than off. It asks for the
// room of its whole text but takes less when the layout has less. A tappable one is pressed
// like a link.
class ElidedText : public QWidget {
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
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _text;
    bool _tappable = false;
};

}  // namespace tolvex
