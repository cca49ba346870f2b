/*
 * Paints a shade over the whole surface and an 80-pixel dark rounded panel centred in it. A
 * vertical layout centres a 36-pixel spinner in the on-fill colour on top of the panel.
 */
#include "ui/toast/loading_toast.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/style/colors.h"
#include "ui/widget/spinner.h"

namespace tolvex {
namespace loading_toast_ {
namespace {

constexpr int kPanelSize = 80;
constexpr int kSpinnerSize = 36;

}  // namespace
}  // namespace loading_toast_

LoadingToast::LoadingToast(QWidget* parent) : ModalSurface(parent) {
    setObjectName(QStringLiteral("loadingToast"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new Spinner(colors::kOnFill, loading_toast_::kSpinnerSize, this), 0,
                      Qt::AlignCenter);
}

void LoadingToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(colors::kLoadingShade));
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF panel(0, 0, loading_toast_::kPanelSize, loading_toast_::kPanelSize);
    // The panel is centred again on each paint, so it stays in the middle after a resize: a
    // 400x300 rect puts its corner at 160,110.
    panel.moveCenter(QRectF(rect()).center());
    QPainterPath shape;
    shape.addRoundedRect(panel, 8, 8);
    painter.fillPath(shape, QColor::fromRgba(colors::kToastPanel));
}

}  // namespace tolvex
