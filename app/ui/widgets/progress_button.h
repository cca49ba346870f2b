#pragma once

#include <chrono>
#include <map>
#include <vector>

#include <QColor>
#include <QRgb>
#include <QVariantAnimation>

#include "ui/style/text_style.h"
#include "ui/widget/tap_button.h"

namespace tolvex {

class Spinner;

// The states of a ProgressButton.
enum class ButtonState { idle, loading, success, fail };

// A filled, rounded button that shows one of its states: each state has its label and its
// colour, and the states of `narrowStates` show a spinner beside the label in a narrower box.
// A change of state animates over `duration`: the box's width (to `narrowWidth` or
// `fullWidth`), the fill from the old state's colour to the new one's (easing in), and, outside
// the narrow states, the label, which fades out while the colour moves and back in once it has
// arrived. The button is pressable in every state; what a press does is its owner's business
// (the clicked() signal).
//
// Its width is what it asks its layout for; a layout with less room gives it less.
class ProgressButton : public TapButton {
    Q_OBJECT

public:
    struct Settings {
        std::map<ButtonState, QString> labels;
        MyTextStyle labelStyle;
        std::map<ButtonState, QRgb> colors;
        int narrowWidth;
        int fullWidth;
        // The corner radius, at most half the height.
        double radius;
        int height;
        int spinnerSize;
        std::vector<ButtonState> narrowStates;
        std::chrono::milliseconds duration;
    };

    // The label fades over half the duration.
    static constexpr double kFadeShare = 0.5;

    ProgressButton(Settings settings, ButtonState state, QWidget* parent = nullptr);

    ButtonState state() const { return _state; }
    // Shows `state`, animating the change; the same state again changes nothing.
    void setState(ButtonState state);
    void setLabels(std::map<ButtonState, QString> labels);
    void setRadius(double radius);

    // The fill as it is painted now.
    QColor fill() const;
    // The width the box has now, while it animates too.
    double boxWidth() const { return _boxWidth; }
    // How much of the label shows now, from 0 to 1.
    double labelOpacity() const;
    bool showsSpinner() const { return isNarrow(_state); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool isNarrow(ButtonState state) const;
    QColor colorOf(ButtonState state) const;
    QString labelOf(ButtonState state) const;
    void fadeLabelTo(double opacity);
    void placeSpinner();
    QRectF contentRect() const;

    Settings _settings;
    ButtonState _state;
    double _boxWidth;
    double _opacity = 1;
    bool _colorAnimated = false;
    QVariantAnimation _width;
    QVariantAnimation _color;
    QVariantAnimation _fade;
    Spinner* _spinner;
};

}  // namespace tolvex
