#pragma once

#include "ui/nav/modal_surface.h"

namespace tolvex {

struct ModalOptions {
    // A tap on the dimmed barrier closes the dialog.
    bool barrierDismissible = true;
    // The back action (Esc) leaves the dialog open; only a pop by the program closes it.
    bool refusesPop = false;
};

// One dialog of the root navigation: a dimmed barrier over the whole window with the dialog's
// content centred on it. It decides nothing itself: it tells its navigator about barrier taps
// and the back action, and the navigator applies the options.
//
// Assistive technology hears it as a dialog named by its content's windowTitle, the dialog's
// title in the interface language, which the content sets (and sets again at a change of
// language) as a window would.
class ModalOverlay : public ModalSurface {
    Q_OBJECT

public:
    // Takes ownership of `content`.
    ModalOverlay(QWidget* content, ModalOptions options, QWidget* parent);

    const ModalOptions& options() const { return _options; }
    QWidget* content() const { return _content; }

    // The dialog that shows `widget` (its content or anything on it), or null.
    static ModalOverlay* of(const QWidget* widget);
    // For the dialog's own close controls: asks the navigator to close this dialog.
    void requestClose() { emit closeRequested(); }

signals:
    void barrierTapped();
    void backRequested();
    void closeRequested();
    // The navigator took the dialog away; it is deleted on the next turn of the loop.
    void closed();

protected:
    void back() override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* _content;
    ModalOptions _options;
};

}  // namespace tolvex
