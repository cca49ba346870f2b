/*
 * Implements the dialog layer that RootNavigator stacks: its content centred at its own size over
 * the full layer, with the dimmed barrier painted around it. Barrier presses, Esc and close
 * requests become signals that the navigator acts on.
 */
#include "ui/nav/modal_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/style/colors.h"

namespace tolvex {

ModalOverlay::ModalOverlay(QWidget* content, ModalOptions options, QWidget* parent)
    : ModalSurface(parent), _content(content), _options(options) {
    setAccessibleRole(QAccessible::Dialog);
    setAccessibleName(content->windowTitle());
    // The accessible name follows the content's windowTitle, both now and at every later change.
    connect(content, &QWidget::windowTitleChanged, this, &QWidget::setAccessibleName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, Qt::AlignCenter);
}

// The search starts at the parent, so an overlay passed in is not itself returned. A null widget
// gives null.
ModalOverlay* ModalOverlay::of(const QWidget* widget) {
    for (QWidget* ancestor = widget ? widget->parentWidget() : nullptr; ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        if (auto* dialog = qobject_cast<ModalOverlay*>(ancestor)) {
            return dialog;
        }
    }
    return nullptr;
}

void ModalOverlay::back() {
    emit backRequested();
}

void ModalOverlay::mousePressEvent(QMouseEvent* event) {
    // Presses on the content's own background reach here too; only the barrier counts.
    if (!_content->geometry().contains(event->position().toPoint())) {
        emit barrierTapped();
    }
    event->accept();
}

void ModalOverlay::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor::fromRgba(colors::kBarrier));
}

}  // namespace tolvex
