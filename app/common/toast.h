#pragma once

#include <chrono>
#include <functional>

#include <QString>

namespace tolvex {

// Short notices for the user from engine steps that run without a screen of their own. The
// shell installs a presenter once its window exists; until then, and without one, a toast is
// shown nowhere.
class Toast {
public:
    using Presenter = std::function<void(const QString& text, std::chrono::milliseconds duration)>;

    // How long a toast stays when its caller names no duration.
    static constexpr std::chrono::milliseconds kDefaultDuration{2000};

    Toast() = delete;

    // An empty presenter removes the current one.
    static void setPresenter(Presenter presenter);

    static void show(const QString& text, std::chrono::milliseconds duration = kDefaultDuration);
};

}  // namespace tolvex
