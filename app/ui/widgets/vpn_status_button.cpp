/*
 * Maps the core's connection status to a ProgressButton state and supplies that button's settings
 * and localized labels. The settings are given once at construction, with empty labels.
 * retranslate() fills the labels from the navigation root's texts, both at construction and on
 * every language change. The radius is recomputed in scaled units whenever the followScale
 * callback runs.
 */
#include "ui/widgets/vpn_status_button.h"

#include <QEvent>

#include "common/navigation_root.h"
#include "generated/l10n.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/style/type_scale.h"

namespace tolvex {
namespace vpn_status_button_ {
namespace {

// One label for each of the four states; success carries the stop text.
std::map<ButtonState, QString> labelsOf(const S& texts) {
    return {{ButtonState::idle, texts.startConnect()},
            {ButtonState::loading, texts.connecting()},
            {ButtonState::fail, texts.connectFail()},
            {ButtonState::success, texts.stopConnect()}};
}

// Labels start empty and are filled by retranslate(). Only loading uses the narrow width, and only
// success uses the stop colour.
ProgressButton::Settings settings() {
    return {.labels = {},
            .labelStyle = MyTextStyle::medium(colors::kOnFill, type::kFixedLabel),
            .colors = {{ButtonState::idle, colors::kAccent},
                       {ButtonState::loading, colors::kAccent},
                       {ButtonState::fail, colors::kAccent},
                       {ButtonState::success, colors::kStop}},
            .narrowWidth = VpnStatusButton::kNarrowWidth,
            .fullWidth = VpnStatusButton::kFullWidth,
            .radius = Scale::u(VpnStatusButton::kRadius),
            .height = VpnStatusButton::kHeight,
            .spinnerSize = VpnStatusButton::kSpinnerSize,
            .narrowStates = {ButtonState::loading},
            .duration = VpnStatusButton::kDuration};
}

}  // namespace
}  // namespace vpn_status_button_

// Only connecting and connected get their own states. Disconnecting, an error and none all fall
// back to idle, so this mapping never yields fail. The return after the switch covers a value
// outside the listed enumerators.
ButtonState VpnStatusButton::stateOf(ClashCoreStatus status) {
    switch (status) {
        case ClashCoreStatus::connecting:
            return ButtonState::loading;
        case ClashCoreStatus::connected:
            return ButtonState::success;
        case ClashCoreStatus::disconnected:
        case ClashCoreStatus::disconnecting:
        case ClashCoreStatus::connectError:
        case ClashCoreStatus::none:
            return ButtonState::idle;
    }
    return ButtonState::idle;
}

VpnStatusButton::VpnStatusButton(ClashCoreStatus status, QWidget* parent)
    : ProgressButton(vpn_status_button_::settings(), stateOf(status), parent) {
    setObjectName(QStringLiteral("connectButton"));
    // Its second press would call off the start the first one asked for, or connect again
    // after the stop.
    setDoubleClickIsOneTap();
    followScale(this, [this] { setRadius(Scale::u(kRadius)); });
    retranslate();
}

void VpnStatusButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    // The base handler runs for every event, after the labels have been replaced on a language
    // change.
    ProgressButton::changeEvent(event);
}

void VpnStatusButton::retranslate() {
    setLabels(vpn_status_button_::labelsOf(S::of(NavigationRoot::context())));
}

}  // namespace tolvex
