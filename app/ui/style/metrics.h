#pragma once

// Sizes that several screens share, so that what looks alike is alike. A size that only one
// screen has stays with that screen.
namespace tolvex::metrics {

// The scaled pages, in design units.
inline constexpr double kPageMargin = 40;     // a page's side margins
inline constexpr double kCardPadding = 24;    // inside a card, a field or a list row
inline constexpr double kRowHeight = 100;     // a settings row, a website row
inline constexpr double kControlHeight = 80;  // a page's action button or field
inline constexpr double kWideHeight = 96;     // a full-width button or box
inline constexpr double kCompactHeight = 56;  // the account's and the devices' small buttons

// Both: buttons, fields and boxes have corners of 8 in their screen's units.
inline constexpr double kCornerRadius = 8;

// The fixed parts, in pixels.
inline constexpr double kDialogRadius = 10;    // dialog cards, the sidebar's rows
inline constexpr int kFormControlHeight = 44;  // the sign-in tab's fields and buttons

}  // namespace tolvex::metrics
