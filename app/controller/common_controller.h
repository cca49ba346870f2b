#pragma once

#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "generated/app_locale.h"
#include "model/app_data.h"

namespace tolvex {

// The app-wide controller of the interface: the interface languages and the one in use, the
// start-up switches, and which of the main window's pages is shown with its sidebar entry. The
// views follow `changed()`: the page view shows pageIndex(), the sidebar highlights itemIndex().
//
// Made once at start-up, after the user and node controllers, and put into the registry; it
// lives until exit. For the event loop's thread only.
class CommonController : public QObject {
    Q_OBJECT

public:
    struct Language {
        // The English name, which the language hint file names.
        QString value;
        // The name in the language itself.
        QString label;
        // The language code.
        QString type;
    };

    // The one-time language hint beside the program, in the current working folder.
    static inline const QString kHintFileName = QStringLiteral("ServiceCfg.ini");

    // The 16 interface languages in the order of the language page and of the hint's lookup.
    static const std::vector<Language>& languageList();
    // The page keys in the order of the page view: "home", "setting", "account", "share",
    // "login", "msg".
    static const std::vector<QString>& pageKeys();
    // One key per sidebar entry, in the sidebar's order (Home, My Account, Refer Friends & Earn,
    // Message Center, Settings): the first of pageKeys() the entry leads to, so "account" for
    // the entry that leads a guest to "login".
    static const std::vector<QString>& sidebarEntryKeys();

    // The switches from the app state; the stored language is applied when there is one (on a
    // first run the root view stores the system's language and calls initLocale itself).
    CommonController();
    CommonController(const CommonController&) = delete;
    CommonController& operator=(const CommonController&) = delete;

    // Applies the stored language, then the one-time language hint.
    void initLocale();
    // The hint file names a language in English ("Spanish"): the first of languageList() that
    // it names is applied, and "Init=false" is appended so that the next start leaves it. A
    // file that holds "false" anywhere is left alone.
    void readInitLang();

    const AppLocale& locale() const { return _locale; }
    // Stores the language code in the app state, notifies, and switches every screen to it.
    void setLocale(const AppLocale& locale);

    // Shows the page of `key` with its sidebar entry, starting the page's refresh. Keys other
    // than pageKeys() are ignored.
    void toPage(const QString& key);
    // The sidebar index of the page `key`, none for another key; starts that page's refresh:
    // the node list for "home", the account for "account", "share" and "login".
    std::optional<double> getTabIndex(const QString& key);
    // A tap on sidebar entry `index` (Home, My Account, Refer Friends & Earn, Message Center,
    // Settings): My Account leads to the account when a registered user is signed in, else to
    // the sign-in page.
    void tapSidebarEntry(int index);

    double itemIndex() const { return _itemIndex; }
    void setItemIndex(double index);
    int pageIndex() const { return _pageIndex; }

    bool autoConnect() const { return _autoConnect; }
    void setAutoConnect(bool on);
    // Also registers the app to launch at login, or unregisters it.
    bool startUp() const { return _startUp; }
    void setStartUp(bool on);
    bool background() const { return _background; }
    void setBackground(bool on);

signals:
    void changed();

private:
    // The field and its app-state twin, the debounced save and the notification.
    void _setSwitch(bool CommonController::*field, bool AppData::*stored, bool on);

    bool _autoConnect = false;
    double _itemIndex = 0;
    int _pageIndex = 0;
    bool _startUp = false;
    bool _background = false;
    AppLocale _locale{QStringLiteral("en")};
};

}  // namespace tolvex
