#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QPoint>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace tolvex::test {

// Drives the app's window as a user does: clicks and keys through the window system's input
// path at the place where a widget is shown, so that they reach whatever is on top there.
// Widgets are found by their objectName among those shown.
class UserDriver {
public:
    explicit UserDriver(QWidget& window) : _window(window) {}

    // The shown widget of that name and type; none when none is shown.
    template <typename T = QWidget>
    T* shown(const QString& name) const {
        for (T* candidate : _window.findChildren<T*>(name)) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }
    // Waits until a widget of that name is shown and gives it; none after `timeout`.
    template <typename T = QWidget>
    T* waitForShown(const QString& name, std::chrono::milliseconds timeout = kTimeout) const {
        T* found = nullptr;
        waitFor([&] { return (found = shown<T>(name)) != nullptr; }, timeout);
        return found;
    }

    // Clicks `widget` at `at` (its own coordinates; its centre when not given).
    void click(const QWidget* widget, std::optional<QPoint> at = std::nullopt);
    // Clicks the shown widget of that name once it shows; false when it never does.
    bool click(const QString& name, std::chrono::milliseconds timeout = kTimeout);
    // Clicks into the field and types `text` key by key.
    void type(QLineEdit* field, const QString& text);
    // Scrolls the page that holds `widget` until it is in view, as a user's wheel would.
    void scrollTo(QWidget* widget);

    // Right-clicks the app's icon in the system tray and picks `entry` of the menu that opens.
    bool pickFromTray(const QString& entry);

    // Turns the event loop until `condition` holds; false after `timeout`.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = kTimeout);

    // Generous: the machine may be busy with other builds and tests.
    static constexpr std::chrono::milliseconds kTimeout{30000};

private:
    QWidget& _window;
};

}  // namespace tolvex::test
