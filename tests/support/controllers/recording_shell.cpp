/*
 * Implements RecordingShell: it installs itself as the UiShell on construction and removes itself
 * on destruction. Each update prompt it hands out is kept in `prompts` and starts out showing, so
 * show() and dismiss() toggle one flag.
 */
#include "support/controllers/recording_shell.h"

namespace tolvex::test {

QCoro::Task<bool> RecordingShell::Prompt::show() {
    // A second show while already showing reports false, as the real holder that shows one at a
    // time does.
    if (showing) {
        co_return false;
    }
    showing = true;
    co_return true;
}

QCoro::Task<bool> RecordingShell::Prompt::dismiss() {
    if (!showing) {
        co_return false;
    }
    showing = false;
    co_return true;
}

RecordingShell::RecordingShell() {
    UiShell::install(this);
}

RecordingShell::~RecordingShell() {
    UiShell::install(nullptr);
}

std::shared_ptr<UpdatePrompt> RecordingShell::showUpdate(UpdatePromptRequest request) {
    auto prompt = std::make_shared<Prompt>();
    prompt->request = std::move(request);
    prompts.push_back(prompt);
    // The real holder starts showing at once; so does this one.
    prompt->showing = true;
    return prompt;
}

}  // namespace tolvex::test
