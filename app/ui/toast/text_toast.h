#pragma once

#include <QLabel>

namespace tolvex {

// One text toast: white text on a dark rounded panel, as wide as its text on one line up to a
// width, wrapped beyond it. Assistive technology hears it as an alert, in the words it shows
// (the interface language's, or the backend's), when it appears: no failure it tells of
// passes unheard.
class TextToast : public QLabel {
    Q_OBJECT

public:
    TextToast(const QString& text, QWidget* parent);

    // As wide as the text on one line, up to `maxWidth`, and wrapped beyond it. A word-wrapped
    // label left to its own size hint would pick a narrow box of several lines instead.
    void fitWithin(int maxWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace tolvex
