#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <qcoro/qcorotask.h>

#include "generated/app_locale.h"

namespace tolvex {

// The update dialog as its owner holds it: shown at most once at a time, closed on request.
class UpdatePrompt {
public:
    virtual ~UpdatePrompt() = default;
    // False when it is showing already (no second dialog) or could not be opened.
    virtual QCoro::Task<bool> show() = 0;
    // False when it is not showing (nothing is popped).
    virtual QCoro::Task<bool> dismiss() = 0;
};

struct UpdatePromptRequest {
    QString title;
    QString content;
    // A resource path such as ":/assets/images/update_bg_app_top.png".
    QString headerImage;
    bool forced = false;
    QString confirmText;
    std::function<void()> onConfirm;
};

// What the controllers need of the window: loading toasts, the root navigation's dialogs and
// the app-wide language. The screens' library implements it and installs it once the root view
// exists; until then (and in controller tests without a fake) every call does nothing and
// showUpdate gives a prompt that never shows. Text toasts go through the engine's Toast.
class UiShell {
public:
    virtual ~UiShell() = default;

    // A spinner over the window that takes every click until it is closed.
    virtual void showLoadingToast() = 0;
    virtual void closeLoadingToasts() = 0;

    // Goes back one step in the root navigation when a dialog or page lies above the main
    // page; nothing otherwise.
    virtual void popRootIfCan() = 0;
    // Replaces the whole root navigation with a new main page (after an account deletion).
    virtual void replaceRootWithMainPage() = 0;

    virtual void showPremiumDialog() = 0;
    // The free-VIP reward dialog for a grant of `freeTimeMs`.
    virtual void showRewardDialog(qint64 freeTimeMs) = 0;
    // Builds the update dialog, starts showing it, and hands back its holder.
    virtual std::shared_ptr<UpdatePrompt> showUpdate(UpdatePromptRequest request) = 0;

    // Switches every screen to `locale` and relabels them.
    virtual void applyLocale(const AppLocale& locale) = 0;

    // The installed shell, or one that does nothing.
    static UiShell& instance();
    // Null restores the shell that does nothing. The caller keeps ownership.
    static void install(UiShell* shell);
};

}  // namespace tolvex
