#pragma once

#include <QColor>
#include <QRgb>
#include <QString>

// Colours in two layers. `tones` is the palette: every colour number the app draws, as a 32-bit
// ARGB number (alpha in the top byte), named for what it looks like. `colors` are the roles: what
// a colour is for. Screens name roles only, so a role can move to another tone in one place and
// two roles that share a tone today stay apart.

namespace tolvex::tones {

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlack = 0xFF000000;

// Black and white at an opacity.
inline constexpr QRgb kBlack69 = 0xB0000000;
inline constexpr QRgb kBlack65 = 0xA6000000;
inline constexpr QRgb kBlack60 = 0x99000000;
inline constexpr QRgb kBlack54 = 0x8A000000;
inline constexpr QRgb kBlack50 = 0x80000000;
inline constexpr QRgb kBlack26 = 0x42000000;
inline constexpr QRgb kBlack25 = 0x40000000;
inline constexpr QRgb kBlack20 = 0x33000000;
inline constexpr QRgb kBlack16 = 0x29000000;
inline constexpr QRgb kBlack12 = 0x1F000000;
inline constexpr QRgb kBlack8 = 0x14000000;
inline constexpr QRgb kBlack5 = 0x0D000000;
inline constexpr QRgb kWhite16 = 0x29FFFFFF;
inline constexpr QRgb kWhite8 = 0x14FFFFFF;

// Greys, from dark to light.
inline constexpr QRgb kCharcoal87 = 0xDD333333;
inline constexpr QRgb kGrey555 = 0xFF555555;
inline constexpr QRgb kGrey666 = 0xFF666666;
inline constexpr QRgb kGrey999 = 0xFF999999;
inline constexpr QRgb kGrey9E = 0xFF9E9E9E;
inline constexpr QRgb kGrey9E20 = 0x339E9E9E;
inline constexpr QRgb kGreyDD = 0xFFDDDDDD;
inline constexpr QRgb kBlueGrey = 0xFFA8ABB0;
inline constexpr QRgb kGreyEF = 0xFFEFEFEF;
inline constexpr QRgb kGreyF1 = 0xFFF1F1F1;
inline constexpr QRgb kMist = 0xFFF5F7F8;
inline constexpr QRgb kCloud = 0xFFF7F8FA;

// The slate of the sidebar and the title bar's marks, and its light form.
inline constexpr QRgb kSlate = 0xFF2B3340;
inline constexpr QRgb kSlateLight = 0xFF9AA3AF;

// Greens.
inline constexpr QRgb kGreen = 0xFF25CE64;
inline constexpr QRgb kGreenAction = 0xFF24CE64;
inline constexpr QRgb kGreenDeep = 0xFF1FA361;
inline constexpr QRgb kGreenBright = 0xFF10DC60;
inline constexpr QRgb kGreenStandard = 0xFF4CAF50;

// Reds, yellows, oranges.
inline constexpr QRgb kRedStandard = 0xFFF44336;
inline constexpr QRgb kRedStandard50 = 0x80F44336;
inline constexpr QRgb kCoral = 0xFFFF4D56;
inline constexpr QRgb kWindowsRed = 0xFFE81123;
inline constexpr QRgb kWindowsRedDark = 0xFFB50F1E;
inline constexpr QRgb kOrangeStandard50 = 0x80FF9800;
inline constexpr QRgb kYellow = 0xFFFFF05B;
inline constexpr QRgb kBrown = 0xFF683906;

}  // namespace tolvex::tones

namespace tolvex::colors {

// Text.
inline constexpr QRgb kText = tones::kBlack;
// Text and marks on a filled ground: filled buttons, toasts, spinners over a shade.
inline constexpr QRgb kOnFill = tones::kWhite;
// The e-mail label, a free account's plan, an empty list's note.
inline constexpr QRgb kTextSecondary = tones::kBlack65;
// Unselected section titles, node names, text links at rest.
inline constexpr QRgb kTextMuted = tones::kBlack54;
// Node descriptions, a device's details.
inline constexpr QRgb kTextFaint = tones::kBlack50;
// The version line of the settings.
inline constexpr QRgb kVersionText = tones::kBlack69;
// Captions, band labels, descriptions under a row.
inline constexpr QRgb kCaption = tones::kGrey999;
// A protocol's description.
inline constexpr QRgb kDescription = tones::kBlueGrey;
// The update dialog's release notes.
inline constexpr QRgb kUpdateText = tones::kGrey666;
// The referral page's invitation code.
inline constexpr QRgb kCodeText = tones::kGrey555;
// Input placeholders.
inline constexpr QRgb kPlaceholder = tones::kBlack25;

// Grounds.
inline constexpr QRgb kSurface = tones::kWhite;
// The home page's ground below its backdrop, the backdrop's own lower colour.
inline constexpr QRgb kHomeGround = tones::kMist;
// Fields, and the quiet buttons that sit among them.
inline constexpr QRgb kFieldFill = tones::kGreyF1;
// The rows and cards of the lists.
inline constexpr QRgb kRowFill = tones::kGreyEF;
// A light button while it is pressed, and its outline.
inline constexpr QRgb kPressedFill = tones::kGreyEF;
inline constexpr QRgb kOutline = tones::kGreyDD;

// Accents.
// The product's green: the connect button, the sign-in tab's buttons, the app's accents.
inline constexpr QRgb kAccent = tones::kGreen;
// The filled action buttons on the referral, account and editor pages.
inline constexpr QRgb kActionFill = tones::kGreenAction;
// The update dialog's accent.
inline constexpr QRgb kUpdateAccent = tones::kGreenDeep;
// The protocol page's chosen radio mark.
inline constexpr QRgb kRadioChosen = tones::kGreenBright;
// The connect button while connected.
inline constexpr QRgb kStop = tones::kCoral;
// Every upgrade button, and the text on it.
inline constexpr QRgb kPremiumFill = tones::kYellow;
inline constexpr QRgb kOnPremium = tones::kBrown;
// A destructive action's text, an unread message's dot.
inline constexpr QRgb kDanger = tones::kRedStandard;
// The chosen node and its radio mark.
inline constexpr QRgb kSelected = tones::kGreenStandard;
// Marks that are off: an unchosen radio, a switch that is off, the reward dialog's close pill.
inline constexpr QRgb kInactive = tones::kGrey9E;
// The dialogs' pill buttons, unless a dialog names its own fill.
inline constexpr QRgb kDialogButton = tones::kGreenStandard;

// The signal bars of a node's latency.
inline constexpr QRgb kSignalGood = tones::kGreenStandard;
inline constexpr QRgb kSignalRest = tones::kBlack20;
inline constexpr QRgb kSignalSlow = tones::kRedStandard50;        // the one bar of a slow signal
inline constexpr QRgb kSignalUnknown = tones::kOrangeStandard50;  // no measurement yet

// Lines.
inline constexpr QRgb kHairline = tones::kBlack12;     // row hairlines
inline constexpr QRgb kDivider = tones::kBlack5;       // dividers and the node panel's top line
inline constexpr QRgb kCellBorder = tones::kGrey9E20;  // the protocol cells' bottom border
inline constexpr QRgb kShadow = tones::kBlack20;       // the dialogs' pill buttons' lift

// The main window's frame, title bar and sidebar.
inline constexpr QRgb kWindowFrame = tones::kBlack12;
inline constexpr QRgb kTitleBar = tones::kCloud;
inline constexpr QRgb kTitleButtonHover = tones::kBlack8;
inline constexpr QRgb kTitleButtonPressed = tones::kBlack16;
inline constexpr QRgb kCloseButtonHover = tones::kWindowsRed;
inline constexpr QRgb kCloseButtonPressed = tones::kWindowsRedDark;
inline constexpr QRgb kTitleIcon = tones::kSlate;
inline constexpr QRgb kOnCloseButton = tones::kWhite;
inline constexpr QRgb kSideBar = tones::kSlate;
inline constexpr QRgb kSideBarItem = tones::kSlateLight;
inline constexpr QRgb kSideBarSelected = tones::kWhite;
inline constexpr QRgb kSideBarHover = tones::kWhite8;
inline constexpr QRgb kSideBarPressed = tones::kWhite16;
inline constexpr QRgb kSideBarDivider = tones::kWhite;
inline constexpr QRgb kBadge = tones::kRedStandard;

// The ring of the control that the keyboard's focus is on, on light grounds and on dark ones.
inline constexpr QRgb kFocusRing = tones::kSlate;
inline constexpr QRgb kFocusRingOnDark = tones::kWhite;

// Covers: the dimmed barrier behind a dialog, the darkened QR code while it loads or failed,
// the shade behind a loading spinner, and the toasts' own panels.
inline constexpr QRgb kBarrier = tones::kBlack54;
inline constexpr QRgb kQrShade = tones::kBlack60;
inline constexpr QRgb kLoadingShade = tones::kBlack26;
inline constexpr QRgb kToastPanel = tones::kCharcoal87;

// An opaque role as a style sheet writes it ("#rrggbb").
inline QString css(QRgb role) {
    return QColor::fromRgb(role).name(QColor::HexRgb);
}

}  // namespace tolvex::colors
