#pragma once

#include <QPushButton>

namespace tolvex {

// An outlined button with an icon before its text, the two centred together: the sign-in page's
// "Continue with Apple" and "Continue with Google". It draws its icon and text itself, since
// Qt's own push button left-aligns the text of a right-to-left button with an icon, far from
// the icon on its right.
class ProviderButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int kIconSize = 20;
    // Between the icon and the text.
    static constexpr int kGap = 8;
    // Between the text and the button's ends.
    static constexpr int kPadding = 16;

    ProviderButton(const QString& objectName, const QString& icon, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvex
