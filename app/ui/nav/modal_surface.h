#pragma once

#include <QAccessible>
#include <QPointer>
#include <QWidget>

namespace tolvex {

// A layer over the whole of its parent that keeps the input meant for what lies below: it takes
// every click, scroll and key that reaches it, keeps Tab among its own widgets, and gives the
// focus back to where it was when it goes away. Dialogs, loading toasts and the share sheet stand
// on it.
//
// It takes the focus when it opens, so what a screen reader says then is what the layer is told
// to be: the role its owner declares, named by its accessibleName.
class ModalSurface : public QWidget {
    Q_OBJECT

public:
    explicit ModalSurface(QWidget* parent);

    // Unset: a plain group of widgets, as any widget.
    QAccessible::Role accessibleRole() const { return _accessibleRole; }
    void setAccessibleRole(QAccessible::Role role) { _accessibleRole = role; }

protected:
    // The back action (Esc). Nothing here.
    virtual void back() {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<QWidget> _focusBefore;
    QAccessible::Role _accessibleRole = QAccessible::Client;
};

}  // namespace tolvex
