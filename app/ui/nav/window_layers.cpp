/*
 * Makes the toast layer first, since the navigator takes it as the ceiling its dialogs stay below.
 */
#include "ui/nav/window_layers.h"

#include "ui/nav/root_navigator.h"
#include "ui/style/scale.h"
#include "ui/toast/toast_layer.h"

namespace tolvex {

WindowLayers::WindowLayers(LocalizationScope* scope, QWidget* parent)
    : QWidget(parent),
      _toasts(new ToastLayer(this)),
      _navigator(new RootNavigator(this, scope, _toasts)) {
    Scale::instance().watch(this);
}

}  // namespace tolvex
