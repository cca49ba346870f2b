#pragma once

#include <QRgb>

namespace tolvex::colors {

// Every colour the screens use, as 32-bit ARGB numbers (alpha in the top byte). Screens name
// the role, never the number, so a colour changes in one place.

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlack = 0xFF000000;

// The product's green: the connect button and the app's accents.
inline constexpr QRgb kBrandGreen = 0xFF25CE64;
// The green of the filled action buttons on the referral, account and editor pages.
inline constexpr QRgb kActionGreen = 0xFF24CE64;
// The update dialog's accent.
inline constexpr QRgb kUpdateGreen = 0xFF1FA361;
// The protocol page's chosen radio mark.
inline constexpr QRgb kRadioGreen = 0xFF10DC60;
// The connect button while connected.
inline constexpr QRgb kStopRed = 0xFFFF4D56;
// Every upgrade button, and the text on it.
inline constexpr QRgb kPremiumYellow = 0xFFFFF05B;
inline constexpr QRgb kPremiumText = 0xFF683906;

// The main window's frame, title bar and sidebar.
inline constexpr QRgb kWindowFrame = 0x1F000000;
inline constexpr QRgb kTitleBar = 0xFFF7F8FA;
inline constexpr QRgb kTitleButtonHover = 0x14000000;
inline constexpr QRgb kTitleButtonPressed = 0x29000000;
inline constexpr QRgb kCloseButtonHover = 0xFFE81123;
inline constexpr QRgb kCloseButtonPressed = 0xFFB50F1E;
inline constexpr QRgb kTitleIcon = 0xFF2B3340;
inline constexpr QRgb kSideBar = 0xFF2B3340;
inline constexpr QRgb kSideBarItem = 0xFF9AA3AF;
inline constexpr QRgb kSideBarHover = 0x14FFFFFF;
inline constexpr QRgb kSideBarPressed = 0x29FFFFFF;
inline constexpr QRgb kSideBarDivider = 0xFFFFFFFF;
inline constexpr QRgb kBadge = 0xFFF44336;
// The ring of the control that the keyboard's focus is on, on light grounds.
inline constexpr QRgb kFocusRing = 0xFF2B3340;

// The toolkit's standard colours where a screen names only the role: the pill button's fill,
// the radio marks, the signal bars.
inline constexpr QRgb kStandardGreen = 0xFF4CAF50;
inline constexpr QRgb kStandardGrey = 0xFF9E9E9E;
inline constexpr QRgb kStandardOrange = 0xFFFF9800;
inline constexpr QRgb kStandardRed = 0xFFF44336;

// Greys of text and panels.
inline constexpr QRgb kUpdateContentGrey = 0xFF666666;
inline constexpr QRgb kCaptionGrey = 0xFF999999;
inline constexpr QRgb kDescriptionBlueGrey = 0xFFA8ABB0;
inline constexpr QRgb kNodeRowBackground = 0xFFEFEFEF;
// The home page's ground below its backdrop, the backdrop's own lower colour.
inline constexpr QRgb kHomeGround = 0xFFF5F7F8;
inline constexpr QRgb kInputFill = 0xFFF1F1F1;
// The referral page's invitation code.
inline constexpr QRgb kCodeGrey = 0xFF555555;

// Black at an opacity, for text and lines on light panels.
inline constexpr QRgb kBlack69 = 0xB0000000;   // the version line
inline constexpr QRgb kBlack65 = 0xA6000000;   // the e-mail label, a free account's plan
inline constexpr QRgb kBlack54 = 0x8A000000;   // unselected section titles, node names
inline constexpr QRgb kBlack50 = 0x80000000;   // node descriptions
inline constexpr QRgb kBlack25 = 0x40000000;   // input placeholders
inline constexpr QRgb kBlack20 = 0x33000000;   // signal bars at rest
inline constexpr QRgb kBlack12 = 0x1F000000;   // row hairlines
inline constexpr QRgb kBlack5 = 0x0D000000;    // dividers and the node panel's top line
inline constexpr QRgb kGrey20 = 0x339E9E9E;    // the protocol cells' bottom border
inline constexpr QRgb kRed50 = 0x80F44336;     // the one bar of a slow signal
inline constexpr QRgb kOrange50 = 0x80FF9800;  // signal bars without a measurement

// Covers: the dimmed barrier behind a dialog, the darkened QR code while it loads or failed,
// the shade behind a loading spinner, and the toasts' own panels.
inline constexpr QRgb kBarrier = 0x8A000000;
inline constexpr QRgb kQrShade = 0x99000000;
inline constexpr QRgb kLoadingShade = 0x42000000;
inline constexpr QRgb kToastPanel = 0xDD333333;

}  // namespace tolvex::colors
