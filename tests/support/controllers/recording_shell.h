#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "controller/ui_shell.h"

namespace tolvex::test {

// A UiShell that records what the controllers asked of the window, installed for as long as it
// lives. Its update prompts show and dismiss as the real holder does (once at a time).
class RecordingShell final : public UiShell {
public:
    struct Prompt final : UpdatePrompt {
        UpdatePromptRequest request;
        bool showing = false;
        QCoro::Task<bool> show() override;
        QCoro::Task<bool> dismiss() override;
    };

    RecordingShell();
    ~RecordingShell() override;
    RecordingShell(const RecordingShell&) = delete;
    RecordingShell& operator=(const RecordingShell&) = delete;

    void showLoadingToast() override { ++loadingShown; ++loadingOpen; }
    void closeLoadingToasts() override { ++loadingClosed; loadingOpen = 0; }
    void popRootIfCan() override { ++rootPops; }
    void replaceRootWithMainPage() override { ++mainPageReplacements; }
    void showPremiumDialog() override { ++premiumDialogs; }
    void showRewardDialog(qint64 freeTimeMs) override { rewards.push_back(freeTimeMs); }
    std::shared_ptr<UpdatePrompt> showUpdate(UpdatePromptRequest request) override;
    void applyLocale(const AppLocale& locale) override { appliedLocales.push_back(locale); }

    int loadingShown = 0;
    int loadingOpen = 0;
    int loadingClosed = 0;
    int rootPops = 0;
    int mainPageReplacements = 0;
    int premiumDialogs = 0;
    std::vector<qint64> rewards;
    std::vector<std::shared_ptr<Prompt>> prompts;
    std::vector<AppLocale> appliedLocales;
};

}  // namespace tolvex::test
