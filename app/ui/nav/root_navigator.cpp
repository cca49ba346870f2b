/*
 * Keeps the root page in the host's layout and the dialogs as further children of the host, listed
 * in _dialogs from bottom to top. Every way a dialog ends (barrier tap, back, close request,
 * popIfCan, setRoot) passes through close. close is the one place that drops a dialog from the
 * list, hides it and schedules its deletion.
 */
#include "ui/nav/root_navigator.h"

#include <algorithm>

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "generated/localization_scope.h"

namespace tolvex {

RootNavigator::RootNavigator(QWidget* host, LocalizationScope* scope, QWidget* ceiling)
    : QObject(host), _host(host), _scope(scope), _ceiling(ceiling) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
}

QObject* RootNavigator::context() const {
    return _scope.data();
}

void RootNavigator::setRoot(QWidget* page) {
    // Closes the top dialog repeatedly until popIfCan returns false, so no dialog outlives the old
    // root.
    while (popIfCan()) {
    }
    if (_root) {
        _host->layout()->removeWidget(_root);
        _root->hide();
        _root->deleteLater();
    }
    _root = page;
    _host->layout()->addWidget(page);
    // The toast layer is also a child of the host, so the page is lowered to stay beneath it.
    page->lower();
    page->show();
}

ModalOverlay* RootNavigator::showModal(QWidget* content, ModalOptions options) {
    auto* dialog = new ModalOverlay(content, options, _host);
    _dialogs.push_back(dialog);
    // The option is read when the tap happens, and a tap on a dialog that is not dismissible is
    // ignored.
    connect(dialog, &ModalOverlay::barrierTapped, this, [this, dialog] {
        if (dialog->options().barrierDismissible) {
            close(dialog);
        }
    });
    connect(dialog, &ModalOverlay::backRequested, this, &RootNavigator::maybePop);
    connect(dialog, &ModalOverlay::closeRequested, this, [this, dialog] { close(dialog); });
    if (_ceiling) {
        // A newly shown child would otherwise sit above the toast layer and cover its toasts.
        dialog->stackUnder(_ceiling);
    }
    dialog->show();
    return dialog;
}

ModalOverlay* RootNavigator::topDialog() const {
    return _dialogs.empty() ? nullptr : _dialogs.back();
}

bool RootNavigator::popIfCan() {
    return close(topDialog());
}

bool RootNavigator::maybePop() {
    ModalOverlay* top = topDialog();
    return top != nullptr && !top->options().refusesPop && close(top);
}

bool RootNavigator::close(ModalOverlay* dialog) {
    // A null dialog or one not in the list (already closed, or never shown here) leaves everything
    // unchanged.
    const auto open = std::find(_dialogs.begin(), _dialogs.end(), dialog);
    if (dialog == nullptr || open == _dialogs.end()) {
        return false;
    }
    _dialogs.erase(open);
    dialog->hide();
    // Emitted after hiding but before deletion, so listeners can still use the dialog.
    emit dialog->closed();
    // A dialog is often closed from a button on it, inside that button's signal.
    dialog->deleteLater();
    return true;
}

}  // namespace tolvex
