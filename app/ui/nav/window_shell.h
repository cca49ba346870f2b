#pragma once

#include <functional>

#include <QPointer>

#include "controller/ui_shell.h"

class QWidget;

namespace tolvex {

class LocalizationScope;
class WindowLayers;

// What the controllers ask of the window, done on the window's layers. While it lives it is the
// installed UiShell, the engine's toast presenter and its navigation root.
//
// The main page, the premium dialog and the reward dialog belong to screens built on top of this
// layer, so the shell is handed a factory for each once they exist. Until a factory is set, its
// call does nothing, as an unset engine hook does.
class WindowShell final : public UiShell {
public:
    using PageFactory = std::function<QWidget*()>;
    using RewardDialogFactory = std::function<QWidget*(qint64 freeTimeMs)>;

    WindowShell(WindowLayers& layers, LocalizationScope& scope);
    ~WindowShell() override;
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;

    void setMainPageFactory(PageFactory factory) { _mainPage = std::move(factory); }
    void setPremiumDialogFactory(PageFactory factory) { _premiumDialog = std::move(factory); }
    void setRewardDialogFactory(RewardDialogFactory factory) { _rewardDialog = std::move(factory); }

    void showLoadingToast() override;
    void closeLoadingToasts() override;
    void popRootIfCan() override;
    void replaceRootWithMainPage() override;
    void showPremiumDialog() override;
    void showRewardDialog(qint64 freeTimeMs) override;
    std::shared_ptr<UpdatePrompt> showUpdate(UpdatePromptRequest request) override;
    // Sets the scope's locale and the application's layout direction (right to left for Arabic
    // and Persian), then sends QEvent::LanguageChange to every widget (once each) so each
    // relabels itself.
    void applyLocale(const AppLocale& locale) override;

private:
    // The premium and reward dialogs close on a tap beside them.
    void showDismissibleDialog(QWidget* content);

    QPointer<WindowLayers> _layers;
    QPointer<LocalizationScope> _scope;
    PageFactory _mainPage;
    PageFactory _premiumDialog;
    RewardDialogFactory _rewardDialog;
};

}  // namespace tolvex
