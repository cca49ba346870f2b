#pragma once

#include <chrono>
#include <vector>

#include <QWidget>

class QVBoxLayout;

namespace tolvex {

class LoadingToast;

// The top layer of the window: text toasts, which come and go by themselves and let every click
// through, and loading toasts, which take all input until they are closed. It lies over the
// whole window and, while no loading toast is open, is transparent to the mouse.
class ToastLayer : public QWidget {
    Q_OBJECT

public:
    explicit ToastLayer(QWidget* parent);

    // A short notice near the bottom, gone after `duration`. Toasts shown meanwhile stack
    // above it. One asked for while the window is hidden waits until it is shown, and only
    // then counts its time.
    void showText(const QString& text, std::chrono::milliseconds duration);

    void showLoading();
    void closeLoadingToasts();
    int loadingToastCount() const { return static_cast<int>(_loading.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Held {
        QString text;
        std::chrono::milliseconds duration;
    };

    void placeTexts();
    void updateMouseTransparency();

    QWidget* _texts;
    QVBoxLayout* _textColumn;
    std::vector<LoadingToast*> _loading;
    // Text toasts asked for while the window was hidden, in their order.
    std::vector<Held> _held;
};

}  // namespace tolvex
