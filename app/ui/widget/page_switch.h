#pragma once

class QStackedWidget;
class QWidget;

namespace tolvex {

// How a stack of pages (the main window's tabs, a tab's routes) shows another page, the way a
// person expects a page to come into view: the keyboard's focus, when it is on the page that
// goes and no focus ring shows it there (a field the mouse clicked into, a control Qt had handed
// the focus to), goes to the page a person now sees, so that Tab starts on it. Qt would hand it
// to that page's first control without a ring, where a Space that nothing on screen announced
// pressed it: after a click on the sidebar from a text field the renewal pill opened the payment
// page. A focus the keyboard brought goes on as Qt hands it, to the control the page remembers.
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
