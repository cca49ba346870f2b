/*
 * A ProgressButton holds its state, its box width and its label opacity, and three
 * QVariantAnimations move them between states. _width feeds _boxWidth and a new size hint, _color
 * repaints with the current fill, and _fade feeds _opacity. setState restarts the animations. When
 * the colour animation finishes outside a narrow state, the label fades back in. paintEvent draws
 * the rounded fill, the focus ring and the label, which sits beside the spinner in narrow states.
 * The spinner child is moved to the leading edge on every resize and direction change.
 */
#include "ui/widgets/progress_button.h"

#include <algorithm>
#include <cmath>

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/style/colors.h"
#include "ui/widget/spinner.h"

namespace tolvex {
namespace progress_button_ {
namespace {

// Room between the content and the box's ends.
constexpr double kPadding = 16;

// The control points (0.42, 0) and (1, 1), ending at (1, 1), make the common ease-in cubic Bezier:
// the curve starts slowly and ends at full speed.
QEasingCurve easeIn() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return curve;
}

}  // namespace
}  // namespace progress_button_

ProgressButton::ProgressButton(Settings settings, ButtonState state, QWidget* parent)
    : TapButton(parent),
      _settings(std::move(settings)),
      _state(state),
      _boxWidth(_settings.fullWidth),
      _spinner(new Spinner(colors::kOnFill, _settings.spinnerSize, this)) {
    // The spinner's track keeps the colour of the state the button was made in.
    _spinner->setTrackColor(colorOf(state));
    // The spinner shows only in the states listed in narrowStates.
    _spinner->setVisible(isNarrow(state));
    _settings.labelStyle.applyTo(this);
    setText(labelOf(state));
    setFixedHeight(_settings.height);
    // Maximum lets the layout shrink the button below its size hint, which is _boxWidth, but never
    // grow it past that.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    const int duration = static_cast<int>(_settings.duration.count());
    _width.setDuration(duration);
    // Each width step changes sizeHint(), so updateGeometry() asks the layout to resize the button
    // frame by frame.
    connect(&_width, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _boxWidth = value.toDouble();
        updateGeometry();
    });
    _color.setDuration(duration);
    _color.setEasingCurve(progress_button_::easeIn());
    connect(&_color, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Reaching the new colour is the cue to bring the label back. Narrow states skip the fade
    // because they always draw the label at full opacity.
    connect(&_color, &QVariantAnimation::finished, this, [this] {
        if (!isNarrow(_state)) {
            fadeLabelTo(1);
        }
    });
    // With kFadeShare at 0.5, a 300 ms change fades the label over 150 ms.
    _fade.setDuration(static_cast<int>(duration * kFadeShare));
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _opacity = value.toDouble();
        update();
    });
}

void ProgressButton::setState(ButtonState state) {
    // Returning early keeps a repeated state from restarting animations that are already running.
    if (state == _state) {
        return;
    }
    const ButtonState before = _state;
    _state = state;
    setText(labelOf(state));
    // Stopping first and starting from _boxWidth lets a change made mid-animation continue from
    // the width currently shown, with no jump.
    _width.stop();
    _color.stop();
    _width.setStartValue(_boxWidth);
    _width.setEndValue(
        static_cast<double>(isNarrow(state) ? _settings.narrowWidth : _settings.fullWidth));
    _width.start();
    _color.setStartValue(colorOf(before));
    _color.setEndValue(colorOf(state));
    // Once this is set, fill() reads the colour animation, which holds its end value after it
    // finishes.
    _colorAnimated = true;
    _color.start();
    // Entering a narrow state hides the faded label at once. Leaving one starts the label at 0 so
    // that the colour's finished handler fades it in. Between two full states the label fades out
    // now, over half the duration, and back in later.
    if (isNarrow(state)) {
        _fade.stop();
        _opacity = 0;
    } else if (isNarrow(before)) {
        // The label comes back once the colour has arrived, not from where it was.
        _opacity = 0;
    } else {
        fadeLabelTo(0);
    }
    _spinner->setVisible(isNarrow(state));
    // The spinner's place does not depend on the width animation, because it is computed from the
    // current rect and updated again in resizeEvent.
    placeSpinner();
    update();
}

void ProgressButton::setLabels(std::map<ButtonState, QString> labels) {
    // The whole map is replaced, so a state with no entry shows an empty label.
    _settings.labels = std::move(labels);
    setText(labelOf(_state));
    update();
}

void ProgressButton::setRadius(double radius) {
    _settings.radius = radius;
    update();
}

QColor ProgressButton::fill() const {
    return _colorAnimated ? _color.currentValue().value<QColor>() : colorOf(_state);
}

double ProgressButton::labelOpacity() const {
    // Narrow states ignore _opacity, so their label always shows fully.
    return isNarrow(_state) ? 1 : _opacity;
}

QSize ProgressButton::sizeHint() const {
    // The animated width is rounded, so 151.5 becomes 152.
    return {static_cast<int>(std::lround(_boxWidth)), _settings.height};
}

QSize ProgressButton::minimumSizeHint() const {
    // A zero minimum width lets a crowded layout squeeze the button down to nothing.
    return {0, _settings.height};
}

bool ProgressButton::isNarrow(ButtonState state) const {
    return std::find(_settings.narrowStates.begin(), _settings.narrowStates.end(), state) !=
           _settings.narrowStates.end();
}

QColor ProgressButton::colorOf(ButtonState state) const {
    const auto found = _settings.colors.find(state);
    // A state with no colour gives an invalid QColor.
    return found == _settings.colors.end() ? QColor() : QColor::fromRgba(found->second);
}

QString ProgressButton::labelOf(ButtonState state) const {
    const auto found = _settings.labels.find(state);
    return found == _settings.labels.end() ? QString() : found->second;
}

void ProgressButton::fadeLabelTo(double opacity) {
    _fade.stop();
    _fade.setStartValue(_opacity);
    _fade.setEndValue(opacity);
    _fade.start();
}

QRectF ProgressButton::contentRect() const {
    // The padding is 16 on each end, so a 200-wide button has content from 16 to 184.
    return QRectF(rect()).adjusted(progress_button_::kPadding, 0, -progress_button_::kPadding, 0);
}

void ProgressButton::placeSpinner() {
    const QRectF content = contentRect();
    const int size = _settings.spinnerSize;
    // The spinner is centred vertically, so a 48-high button with a 24 spinner puts it at y 12.
    const int y = (height() - size) / 2;
    // The spinner sits at the content's leading edge: its left edge on the left in left-to-right
    // layouts, its right edge on the right in right-to-left ones.
    const int x = layoutDirection() == Qt::LeftToRight
                      ? static_cast<int>(content.left())
                      : static_cast<int>(std::lround(content.right())) - size;
    _spinner->move(x, y);
}

void ProgressButton::resizeEvent(QResizeEvent* event) {
    TapButton::resizeEvent(event);
    placeSpinner();
}

void ProgressButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeSpinner();
    }
    TapButton::changeEvent(event);
}

void ProgressButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // The radius is clamped to half the height, so radius 30 at height 40 becomes 20 and the box
    // turns into a pill.
    const double radius = std::min(_settings.radius, box.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    const QColor color = fill();
    // While the button is pressed, the fill is darkened by 15%.
    painter.fillPath(shape, isDown() ? color.darker(115) : color);
    paintFocusRingOnFill(painter, box, radius);

    const QString label = text();
    painter.setLayoutDirection(layoutDirection());
    painter.setFont(font());
    painter.setPen(_settings.labelStyle.color());
    QRectF area = contentRect();
    if (isNarrow(_state)) {
        // Spinner, label and an empty end piece, spread out: the label sits in the middle of
        // the room the spinner leaves.
        const double labelWidth = QFontMetricsF(font()).horizontalAdvance(label);
        // For example, with content 168 wide and a 24 spinner the room is 144. A label 80 wide
        // then gets a gap of 32, starts at 56 and is 80 wide. A label wider than the room gets a
        // gap of 0 and is cut to the room, then elided.
        const double room = area.width() - _settings.spinnerSize;
        const double gap = std::max(0.0, (room - labelWidth) / 2);
        const double start = _settings.spinnerSize + gap;
        area = layoutDirection() == Qt::LeftToRight
                   ? QRectF(area.left() + start, 0, std::min(labelWidth, room), box.height())
                   : QRectF(area.right() - start - std::min(labelWidth, room), 0,
                            std::min(labelWidth, room), box.height());
    } else {
        // The fade only applies outside the narrow states.
        painter.setOpacity(_opacity);
    }
    // The label is elided to the area, so a long label in a squeezed box ends in an ellipsis
    // instead of overflowing.
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(label, Qt::ElideRight, area.width()));
}

}  // namespace tolvex
