#include "ui/toast/toast_layer.h"

#include <algorithm>
#include <utility>

#include <QTimer>
#include <QVBoxLayout>

#include "ui/toast/loading_toast.h"
#include "ui/toast/text_toast.h"
#include "ui/widget/parent_cover.h"

namespace tolvex {
namespace toast_layer_ {
namespace {

// The text toasts' column sits on the window's centre line, its foot at four fifths of the
// window's height, at most this share of the window wide.
constexpr double kTextFoot = 0.8;
constexpr double kTextMaxWidth = 0.8;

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
    if (!isVisible()) {
        // Nobody would see it, nor hear it, before it is gone: a start in the background that
        // failed left nothing to see once the window was opened. The same text once.
        const auto same = [&text](const Held& held) { return held.text == text; };
        if (std::none_of(_held.begin(), _held.end(), same)) {
            _held.push_back({text, duration});
        }
        return;
    }
    auto* label = new TextToast(text, _texts);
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

void ToastLayer::showEvent(QShowEvent*) {
    for (const Held& held : std::exchange(_held, {})) {
        showText(held.text, held.duration);
    }
}

void ToastLayer::placeTexts() {
    const int maxWidth = static_cast<int>(width() * toast_layer_::kTextMaxWidth);
    for (int i = 0; i < _textColumn->count(); ++i) {
        if (auto* toast =
                dynamic_cast<TextToast*>(_textColumn->itemAt(i)->widget())) {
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
