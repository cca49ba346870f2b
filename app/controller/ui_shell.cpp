/*
 * Keeps one installed shell pointer and otherwise falls back to a static shell that ignores every
 * call. Its update prompts answer false to show and dismiss. install only stores the pointer, so
 * the caller must keep the shell alive while it is installed.
 */
#include "controller/ui_shell.h"

namespace tolvex {
namespace {

class SilentPrompt final : public UpdatePrompt {
public:
    // False tells the owner that no dialog opened.
    QCoro::Task<bool> show() override { co_return false; }
    QCoro::Task<bool> dismiss() override { co_return false; }
};

class SilentShell final : public UiShell {
public:
    void showLoadingToast() override {}
    void closeLoadingToasts() override {}
    void popRootIfCan() override {}
    void replaceRootWithMainPage() override {}
    void showPremiumDialog() override {}
    void showRewardDialog(qint64) override {}
    std::shared_ptr<UpdatePrompt> showUpdate(UpdatePromptRequest) override {
        return std::make_shared<SilentPrompt>();
    }
    void applyLocale(const AppLocale&) override {}
};

SilentShell& silentShell() {
    // Built on first use and kept until program exit.
    static SilentShell shell;
    return shell;
}

UiShell* installedShell = nullptr;

}  // namespace

UiShell& UiShell::instance() {
    return installedShell ? *installedShell : silentShell();
}

void UiShell::install(UiShell* shell) {
    installedShell = shell;
}

}  // namespace tolvex
