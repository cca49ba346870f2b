#pragma once

class QStackedWidget;
class QWidget;

namespace tolvex {

// How a stack of pages (the main window's tabs, a tab's routes) shows another page, the way a
// person expects a page to come into view:
// - The keyboard's focus, when it is on the page that goes and no focus ring shows it there (a
//   field the mouse clicked into, a control Qt had handed the focus to), goes to the page a
//   person now sees, so that Tab starts on it. Qt would hand it to that page's first control
//   without a ring, where a Space that nothing on screen announced pressed it: after a click on
//   the sidebar from a text field the renewal pill opened the payment page. A focus the keyboard
//   brought goes on as Qt hands it, to the control the page remembers.
// - The rest of the click that brought the page does not reach it: a double-click on Sign In
//   shows the home page once signed in, and its second press connected to the server that lay
//   under the pointer there, and one on the Language row picked the language that came under
//   it. The presses that still make one double-click with the last press before the switch (the
//   platform's interval and distance from the press before each) are kept from the stack, with
//   what follows them up to their release; the first press that does not ends it.
class PageSwitch {
public:
    explicit PageSwitch(QStackedWidget& stack);

    // Shows `page`, a page of the stack; `focusHolder` is the page a person sees then, `page`
    // or a page inside it.
    void show(QWidget* page, QWidget* focusHolder);

private:
    QStackedWidget& _stack;
};

}  // namespace tolvex
