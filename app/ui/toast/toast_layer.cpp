#include "ui/toast/toast_layer.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/style/colors.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/toast/loading_toast.h"
#include "ui/widget/parent_cover.h"

namespace tolvex {
namespace toast_layer_ {
namespace {

// The text toasts' column sits on the window's centre line, its foot at four fifths of the
// window's height, at most this share of the window wide.
constexpr double kTextFoot = 0.8;
constexpr double kTextMaxWidth = 0.8;

// How a word-wrapped label lays out its plain text.
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

// One text toast: white text on a dark rounded panel.
class TextToast : public QLabel {
public:
    TextToast(const QString& text, QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("textToast"));
        // Toast texts come from the backend too (error messages); they are never markup.
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setContentsMargins(12, 8, 12, 8);
        MyTextStyle::regular(colors::kOnFill, type::kFixedBody).applyTo(this);
    }

    // As wide as the text on one line, up to `maxWidth`, and wrapped beyond it. A word-wrapped
    // label left to its own size hint would pick a narrow box of several lines instead.
    void fitWithin(int maxWidth) {
        const QMargins margins = contentsMargins();
        const int sides = margins.left() + margins.right();
        const QRect room(0, 0, std::max(1, maxWidth - sides), QWIDGETSIZE_MAX);
        const int textWidth = fontMetrics().boundingRect(room, kTextFlags, text()).width();
        const int width = std::min(maxWidth, textWidth + sides);
        setFixedSize(width, heightForWidth(width));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(shape, QColor::fromRgba(colors::kToastPanel));
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace
}  // namespace toast_layer_

ToastLayer::ToastLayer(QWidget* parent)
    : QWidget(parent), _texts(new QWidget(this)), _textColumn(new QVBoxLayout(_texts)) {
    ParentCover::apply(this);
    _textColumn->setContentsMargins(0, 0, 0, 0);
    _textColumn->setSpacing(8);
    _texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    updateMouseTransparency();
    raise();
}

void ToastLayer::showText(const QString& text, std::chrono::milliseconds duration) {
    auto* label = new toast_layer_::TextToast(text, _texts);
    _textColumn->addWidget(label, 0, Qt::AlignHCenter);
    // Shown now rather than when the layout's queued show comes round, so it counts at once.
    label->show();
    placeTexts();
    QTimer::singleShot(duration, label, [this, label] {
        _textColumn->removeWidget(label);
        label->deleteLater();
        placeTexts();
    });
}

void ToastLayer::showLoading() {
    auto* toast = new LoadingToast(this);
    _loading.push_back(toast);
    updateMouseTransparency();
    toast->show();
}

void ToastLayer::closeLoadingToasts() {
    for (LoadingToast* toast : _loading) {
        toast->hide();
        toast->deleteLater();
    }
    _loading.clear();
    updateMouseTransparency();
}

void ToastLayer::resizeEvent(QResizeEvent*) {
    placeTexts();
}

void ToastLayer::placeTexts() {
    const int maxWidth = static_cast<int>(width() * toast_layer_::kTextMaxWidth);
    for (int i = 0; i < _textColumn->count(); ++i) {
        if (auto* toast =
                dynamic_cast<toast_layer_::TextToast*>(_textColumn->itemAt(i)->widget())) {
            toast->fitWithin(maxWidth);
        }
    }
    _texts->setVisible(_textColumn->count() > 0);
    // Every toast has its fixed size, so the column's hint is exact.
    const QSize column = _textColumn->sizeHint();
    const int foot = static_cast<int>(height() * toast_layer_::kTextFoot);
    _texts->setGeometry((width() - column.width()) / 2, foot - column.height(), column.width(),
                        column.height());
    // Each toast stands at its place at once, not only once the layout's request comes round.
    _textColumn->activate();
    _texts->raise();
}

// While no loading toast is open, clicks go through the layer to the window below.
void ToastLayer::updateMouseTransparency() {
    setAttribute(Qt::WA_TransparentForMouseEvents, _loading.empty());
}

}  // namespace tolvex
