#pragma once

// The font sizes of the screens, smallest first. A screen picks a step by the job its text does
// and a weight from MyTextStyle; a size that is not here is a new step, added here.
namespace tolvex::type {

// The scaled pages, in design units (Scale::u turns them into pixels).
inline constexpr double kBadge = 18;       // the current device's badge
inline constexpr double kDetail = 20;      // a device's details
inline constexpr double kCaption = 22;     // captions, band labels, secondary lines, small buttons
inline constexpr double kContent = 23;     // a message's content
inline constexpr double kBody = 24;        // row titles and running text
inline constexpr double kEmphasis = 25;    // a protocol's name
inline constexpr double kSubheading = 26;  // the account's headings, the editors' buttons
inline constexpr double kHeading = 28;     // headings, fields, the upgrade and update buttons
inline constexpr double kTitle = 32;       // title bars and the wide buttons
inline constexpr double kDisplay = 36;     // the product's name

// The parts drawn at a fixed size (the sign-in tab, the dialogs, the node list, the sidebar,
// toasts), in pixels.
inline constexpr double kFixedSmall = 12;    // descriptions under a row, the update dialog
inline constexpr double kFixedNote = 13;     // a node's description
inline constexpr double kFixedBody = 14;     // toasts, links, node names, the update title
inline constexpr double kFixedControl = 15;  // fields, buttons and hints of the sign-in tab
inline constexpr double kFixedLabel = 16;    // the main buttons, the sidebar, the reward dialog
inline constexpr double kFixedFigure = 25;   // the referral counters

}  // namespace tolvex::type
