#pragma once

#include <QWidget>

namespace tolvex {

class LocalizationScope;
class RootNavigator;
class ToastLayer;

// The window's content in its three layers, bottom to top: the root page, the dialogs of the
// root navigation, the toasts. It is what the screen scaler measures.
class WindowLayers : public QWidget {
    Q_OBJECT

public:
    explicit WindowLayers(LocalizationScope* scope, QWidget* parent = nullptr);

    RootNavigator& navigator() const { return *_navigator; }
    ToastLayer& toasts() const { return *_toasts; }

private:
    ToastLayer* _toasts;
    RootNavigator* _navigator;
};

}  // namespace tolvex
