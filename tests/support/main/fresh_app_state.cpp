/*
 * A googletest listener resets shared application state between cases. When built, it snapshots
 * the font, palette, layout direction, quit rule and existing top-level windows. At each test
 * start it deletes any newer windows, then clears the registry, hooks and facades and restores the
 * snapshot.
 */
#include "fresh_app_state.h"

#include <iostream>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include "common/held_secrets.h"
#include "common/localized_texts.h"
#include "common/navigation_root.h"
#include "common/network_managers.h"
#include "common/toast.h"
#include "controller/ui_shell.h"
#include "di/service_registry.h"
#include "platform/platform.h"
#include "ui/style/scale.h"

namespace tolvex::test {
namespace {

class FreshAppState : public ::testing::EmptyTestEventListener {
public:
    // Captured once, when startEachCaseFresh() builds the listener, so each case gets back the
    // state the program had at that moment.
    FreshAppState()
        : _font(QApplication::font()),
          _palette(QApplication::palette()),
          _direction(QApplication::layoutDirection()),
          _quitOnLastWindowClosed(QGuiApplication::quitOnLastWindowClosed()) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            _ownWindows.append(window);
        }
    }

    void OnTestStart(const ::testing::TestInfo& test) override {
        closeLeftWindows(test);
        ServiceRegistry::instance().clear();
        UiShell::install(nullptr);
        Toast::setPresenter({});
        NavigationRoot::setContextProvider({});
        LocalizedTexts::setLookup({});
        LocalizedTexts::setLocaleProvider({});
        // An app's end (a start-up's, the tray's Exit) ends the network work for good.
        NetworkManagers::resetForTesting();
        HeldSecrets::resetForTesting();
        Platform::resetForTesting();
        Scale::resetForTesting();
        QApplication::setFont(_font);
        QApplication::setPalette(_palette);
        QApplication::setLayoutDirection(_direction);
        QGuiApplication::setQuitOnLastWindowClosed(_quitOnLastWindowClosed);
    }

private:
    void closeLeftWindows(const ::testing::TestInfo& test) {
        // A case's widgets go on a later turn of the loop (deleteLater) as well.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Guarded pointers, because deleting one window can delete another in the list (one it
        // owns), and that entry then reads as null and is skipped.
        QList<QPointer<QWidget>> left;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Windows that existed when the listener was built belong to the program and are kept.
            if (!_ownWindows.contains(window)) {
                left.append(window);
            }
        }
        for (const QPointer<QWidget>& window : left) {
            if (window) {
                std::cerr << "before " << test.test_suite_name() << '.' << test.name()
                          << ": deleting a window an earlier case left: "
                          << window->metaObject()->className() << " \""
                          << window->objectName().toStdString() << "\"\n";
                // Deleted at once rather than with deleteLater, so the window is gone before the
                // case begins.
                delete window.data();
            }
        }
    }

    const QFont _font;
    const QPalette _palette;
    const Qt::LayoutDirection _direction;
    const bool _quitOnLastWindowClosed;
    QList<QPointer<QWidget>> _ownWindows;
};

}  // namespace

// googletest takes ownership of the appended listener. Call this once, after the application
// exists, since the constructor reads its state and windows.
void startEachCaseFresh() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshAppState);
}

}  // namespace tolvex::test
