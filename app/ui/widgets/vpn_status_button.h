#pragma once

#include "channel/clash_core_status.h"
#include "ui/widgets/progress_button.h"

namespace tolvex {

// The connect button: a ProgressButton that shows the connection status. Connecting shows the
// spinner and "Connecting" on green, 300 wide; connected "Stop Connect" on red; every other
// status "Start Connect" on green, 400 wide (after a failed connection too: the fail state is
// configured but never shown). Pressable in every status; the page decides what a press does.
// A double-click is one press.
class VpnStatusButton : public ProgressButton {
    Q_OBJECT

public:
    static constexpr int kNarrowWidth = 300;
    static constexpr int kFullWidth = 400;
    static constexpr int kHeight = 53;
    static constexpr int kSpinnerSize = 35;
    static constexpr std::chrono::milliseconds kDuration{500};
    // In design units.
    static constexpr double kRadius = 60;

    static ButtonState stateOf(ClashCoreStatus status);

    explicit VpnStatusButton(ClashCoreStatus status, QWidget* parent = nullptr);

    void setStatus(ClashCoreStatus status) { setState(stateOf(status)); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
};

}  // namespace tolvex
