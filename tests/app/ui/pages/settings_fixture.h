#pragma once

#include <chrono>
#include <optional>

#include <QAbstractButton>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "generated/l10n.h"
#include "support/controllers/controller_test_base.h"
#include "support/qt_printers.h"
#include "support/scripted_helper.h"
#include "support/ui/window_fixture.h"
#include "ui/nav/window_shell.h"
#include "ui/pages/setting_page.h"

namespace tolvex::test {

// The settings tab as the window shows it: the three controllers in the registry (their start-up
// fetches answered), the window's layers with the real shell (so a language change reaches every
// screen) and the settings navigator as the root page. Toasts are recorded. The helper client
// asks a scripted daemon that does not listen until a test says so, on a clock of the test's.
class SettingsFixture : public ControllerTestBase {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts the navigator on the window; tests that set state first call it themselves.
    void openSettings();

    SettingNavigator& navigator() const { return *_navigator; }
    RouteStack& routes() const { return _navigator->routes(); }
    QWidget* currentPage() const { return routes().currentWidget(); }
    // Pushes `name` and lets its slide end.
    QWidget* pushed(const QString& name, const QVariantMap& arguments = {});
    // Waits until the page a push brought has slid into place.
    void waitForSlide() const;

    // The widget called `name` on the current page; fails the test when there is none.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        T* found = currentPage()->findChild<T*>(name);
        if (found == nullptr) {
            ADD_FAILURE() << "no " << name.toStdString() << " on the page";
        }
        return found;
    }
    // Clicks the middle of `widget` through the window, as a user does.
    void tap(const QWidget* widget);
    // Clicks `widget` at `point` of its own coordinates.
    void tapAt(const QWidget* widget, QPoint point);
    // Scrolls the page's list until `widget` is in view.
    void reveal(QWidget* widget);

    void useLanguage(const char* code);
    S texts() const { return S::of(&_window->scope); }

    CommonController& common() const;
    NodeController& nodes() const;

    std::optional<WindowFixture> _window;
    std::optional<WindowShell> _windowShell;
    SettingNavigator* _navigator = nullptr;
    ScriptedHelper _helper{{.writes = {ScriptedHelper::line(R"({"ok":true})")}}};
    std::chrono::steady_clock::time_point _now{};
};

}  // namespace tolvex::test
