#pragma once

#include <QStringList>

namespace tolvex {

// The font families that together draw every interface language: Latin, Greek and Cyrillic
// first, then Arabic script (Arabic, Persian), Devanagari (Hindi), and Japanese and Korean (the
// Japanese CJK face carries Hangul too). DejaVu closes the list for a machine without Noto.
class AppFonts {
public:
    AppFonts() = delete;

    static const QStringList& families();

    // Makes the family list the application's default font.
    static void install();
};

}  // namespace tolvex
