/*
 * Routes the UiShell calls to the window's layers. The constructor hooks the shell in as the
 * engine's toast presenter and navigation-root context provider, and the destructor undoes all
 * three in reverse order. Each call checks the QPointer to the layers first, so once the layers
 * are gone a call does nothing, and dialog content made for them is deleted. Screen factories are
 * checked before each use.
 */
#include "ui/nav/window_shell.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "common/navigation_root.h"
#include "common/toast.h"
#include "generated/localization_scope.h"
#include "ui/nav/root_navigator.h"
#include "ui/nav/window_layers.h"
#include "ui/toast/toast_layer.h"
#include "utils/update_dialog/update_dialog.h"

namespace tolvex {

WindowShell::WindowShell(WindowLayers& layers, LocalizationScope& scope)
    : _layers(&layers), _scope(&scope) {
    UiShell::install(this);
    Toast::setPresenter(
        [layers = _layers](const QString& text, std::chrono::milliseconds duration) {
            if (layers) {
                layers->toasts().showText(text, duration);
            }
        });
    // Gives null once the layers are gone.
    NavigationRoot::setContextProvider([layers = _layers]() -> QObject* {
        return layers ? layers->navigator().context() : nullptr;
    });
}

WindowShell::~WindowShell() {
    // Cleared before the members go, so the engine never calls into a destroyed shell.
    NavigationRoot::setContextProvider({});
    Toast::setPresenter({});
    UiShell::install(nullptr);
}

void WindowShell::showLoadingToast() {
    if (_layers) {
        _layers->toasts().showLoading();
    }
}

void WindowShell::closeLoadingToasts() {
    if (_layers) {
        _layers->toasts().closeLoadingToasts();
    }
}

void WindowShell::popRootIfCan() {
    if (_layers) {
        _layers->navigator().popIfCan();
    }
}

void WindowShell::replaceRootWithMainPage() {
    if (_layers && _mainPage) {
        _layers->navigator().setRoot(_mainPage());
    }
}

void WindowShell::showPremiumDialog() {
    if (_premiumDialog) {
        showDismissibleDialog(_premiumDialog());
    }
}

void WindowShell::showRewardDialog(qint64 freeTimeMs) {
    if (_rewardDialog) {
        showDismissibleDialog(_rewardDialog(freeTimeMs));
    }
}

void WindowShell::showDismissibleDialog(QWidget* content) {
    if (_layers) {
        // Both options are spelled out, though they equal the ModalOptions defaults.
        _layers->navigator().showModal(content, {.barrierDismissible = true, .refusesPop = false});
    } else {
        // No navigator will own the content, so it is deleted here.
        delete content;
    }
}

std::shared_ptr<UpdatePrompt> WindowShell::showUpdate(UpdatePromptRequest request) {
    // Null when the layers are gone. UpdateDialog receives it as it is.
    RootNavigator* navigator = _layers ? &_layers->navigator() : nullptr;
    return UpdateDialog::showUpdate(navigator, std::move(request.title), std::move(request.content),
                                    std::move(request.headerImage), request.forced,
                                    std::move(request.confirmText), std::move(request.onConfirm));
}

void WindowShell::applyLocale(const AppLocale& locale) {
    if (!_scope) {
        return;
    }
    _scope->setLocale(locale);
    // The direction is read from the scope after its locale is set, so it matches the new
    // language.
    QApplication::setLayoutDirection(_scope->layoutDirection());
    // A widget hands the event on to its children, so each window is sent it once. A window may
    // build or drop others while it relabels; those it drops are skipped.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // QPointer copies turn null for a window deleted while an earlier one handles its event, and
    // such windows are skipped below.
    std::vector<QPointer<QWidget>> targets(windows.begin(), windows.end());
    for (const auto& window : targets) {
        if (window) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(window, &change);
        }
    }
}

}  // namespace tolvex
