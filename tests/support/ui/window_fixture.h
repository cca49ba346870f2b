#pragma once

#include <QPushButton>
#include <QWidget>

#include "generated/localization_scope.h"
#include "ui/nav/root_navigator.h"
#include "ui/nav/window_layers.h"
#include "ui/toast/toast_layer.h"

namespace tolvex::test {

// A shown 500 x 700 window holding the app's layers over a root page with one button, for
// tests that click through the window as a user would: a click goes to whatever is on top at
// that point.
class WindowFixture {
public:
    WindowFixture();

    // Clicks the window at `point` (window coordinates), through the platform's input path.
    void clickAt(QPoint point);
    // The centre of `widget`, in window coordinates.
    QPoint centreOf(const QWidget* widget) const;
    // Presses Esc where the keyboard focus is.
    void pressEscape();

    LocalizationScope scope;
    WindowLayers layers{&scope};
    QWidget* page;
    QPushButton* pageButton;
    int pageClicks = 0;

    RootNavigator& navigator() { return layers.navigator(); }
    ToastLayer& toasts() { return layers.toasts(); }
};

}  // namespace tolvex::test
