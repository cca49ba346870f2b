#pragma once

#include <initializer_list>

class QAbstractButton;
class QLineEdit;

namespace tolvex {

// Return (or Enter) in any of `fields` presses `button`, as a form with one button is sent from
// the keyboard. The press is the button's own (click()), so a disabled button stays unpressed
// and whatever the button checks first is checked.
void submitOnReturn(std::initializer_list<QLineEdit*> fields, QAbstractButton* button);

}  // namespace tolvex
