/*
 * Holds the interface language, the start-up switches and the page the main window shows. A static
 * page table ties each page key to a sidebar entry, a refresh to start and the users it serves;
 * the key lists, getTabIndex, toPage and tapSidebarEntry all read it. The setters write the shared
 * app state, save it and emit changed(). The language hint file is read once, then marked as used
 * by appending a line to it.
 */
#include "controller/common_controller.h"

#include <algorithm>
#include <array>

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "common/app_logger.h"
#include "common/global_data.h"
#include "controller/node_controller.h"
#include "controller/ui_shell.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "platform/platform.h"

namespace tolvex {
namespace {

// Which controller's getData a visit to the page starts.
enum class Refresh { none, nodes, user };

// Whom a tap on the page's sidebar entry leads to the page: two pages share the account entry.
enum class Audience { everyone, registered, guests };

// One entry per page: "account" and "login" share sidebar entry 1 and are told apart by audience.
struct Page {
    QString key;
    int sidebarEntry;
    Refresh refresh;
    Audience audience = Audience::everyone;
};

// The one list of the main window's pages, in the page view's order; the sidebar's taps, the
// tab view's pages and the sidebar's looks all follow it by key.
const std::array<Page, 6>& pages() {
    // The order matters: toPage stores a page's position here as the page index, and
    // sidebarEntryKeys keeps the first key for each entry.
    static const std::array<Page, 6> table{{
        {QStringLiteral("home"), 0, Refresh::nodes},
        {QStringLiteral("setting"), 4, Refresh::none},
        {QStringLiteral("account"), 1, Refresh::user, Audience::registered},
        {QStringLiteral("share"), 2, Refresh::user},
        {QStringLiteral("login"), 1, Refresh::user, Audience::guests},
        {QStringLiteral("msg"), 3, Refresh::none},
    }};
    return table;
}

// Null for an unknown key; otherwise a pointer into the static table, which stays valid.
const Page* pageOf(const QString& key) {
    const auto& table = pages();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&key](const Page& page) { return page.key == key; });
    return found == table.end() ? nullptr : &*found;
}

bool isRegisteredUser() {
    const auto* user = ServiceRegistry::instance().find<UserController>();
    return user && user->isLogin();
}

// The hint's text, or a failure that names why it could not be read.
QString readHint(QFile& file) {
    // Each failure throws with Qt's error text; readInitLang catches it, logs it and gives up.
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    // Without checking hasError, invalid bytes would silently turn into replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw std::runtime_error("the file is not UTF-8 text");
    }
    return text;
}

}  // namespace

// Built once on the first call. The order settles the hint lookup, which matches by substring, so
// a hint naming both "English" and "Spanish" picks English.
const std::vector<CommonController::Language>& CommonController::languageList() {
    static const std::vector<Language> languages{
        {QStringLiteral("English"), QStringLiteral("English"), QStringLiteral("en")},
        {QStringLiteral("Spanish"), QStringLiteral("Español"), QStringLiteral("es")},
        {QStringLiteral("French"), QStringLiteral("Français"), QStringLiteral("fr")},
        {QStringLiteral("German"), QStringLiteral("Deutsch"), QStringLiteral("de")},
        {QStringLiteral("Italian"), QStringLiteral("Italiano"), QStringLiteral("it")},
        {QStringLiteral("Japanese"), QStringLiteral("日本語"), QStringLiteral("ja")},
        {QStringLiteral("Korean"), QStringLiteral("한국어"), QStringLiteral("ko")},
        {QStringLiteral("Portuguese"), QStringLiteral("Português"), QStringLiteral("pt")},
        {QStringLiteral("Russian"), QStringLiteral("Русский"), QStringLiteral("ru")},
        {QStringLiteral("Arabic"), QStringLiteral("العربية"), QStringLiteral("ar")},
        {QStringLiteral("Dutch"), QStringLiteral("Nederlands"), QStringLiteral("af")},
        {QStringLiteral("Greek"), QStringLiteral("Ελληνικά"), QStringLiteral("el")},
        {QStringLiteral("Hindi"), QStringLiteral("हिन्दी"), QStringLiteral("hi")},
        {QStringLiteral("Indonesian"), QStringLiteral("Bahasa Indonesia"), QStringLiteral("id")},
        {QStringLiteral("Persian"), QStringLiteral("فارسی"), QStringLiteral("fa")},
        {QStringLiteral("Malaysia"), QStringLiteral("Bahasa Malaysia"), QStringLiteral("ms")},
    };
    return languages;
}

const std::vector<QString>& CommonController::pageKeys() {
    static const std::vector<QString> keys = [] {
        std::vector<QString> list;
        for (const Page& page : pages()) {
            list.push_back(page.key);
        }
        return list;
    }();
    return keys;
}

const std::vector<QString>& CommonController::sidebarEntryKeys() {
    static const std::vector<QString> keys = [] {
        std::vector<QString> list;
        for (const Page& page : pages()) {
            const auto entry = std::size_t(page.sidebarEntry);
            if (list.size() <= entry) {
                list.resize(entry + 1);
            }
            // The list grows to the highest entry index, five slots for entries 0 to 4. Entry 1
            // keeps "account" because "login" comes later and finds the slot filled.
            if (list[entry].isEmpty()) {
                list[entry] = page.key;
            }
        }
        return list;
    }();
    return keys;
}

// Copies the switches from the app state. The language, and with it the hint lookup, is applied
// only when one is stored.
CommonController::CommonController() {
    const AppData& data = GlobalData::appData();
    _autoConnect = data.autoConnect;
    _startUp = data.startUp;
    _background = data.background;
    if (!data.currentLocale.isEmpty()) {
        initLocale();
    }
}

// The stored language goes first, so the hint, when it names one, replaces it.
void CommonController::initLocale() {
    setLocale(AppLocale(GlobalData::appData().currentLocale));
    readInitLang();
}

void CommonController::readInitLang() {
    QFile file(QDir::current().filePath(kHintFileName));
    if (!file.exists()) {
        return;
    }
    QString text;
    try {
        text = readHint(file);
    } catch (const std::exception& error) {
        AppLogger::error(QStringLiteral("read INI file failed"), QString::fromUtf8(error.what()));
        return;
    }
    // Closed so that the append below can reopen it.
    file.close();
    // Any "false" in the file, such as the Init=false line appended below, marks the hint as used,
    // and nothing is applied.
    if (text.contains(u"false")) {
        return;
    }
    const auto& languages = languageList();
    const auto named = std::find_if(languages.begin(), languages.end(),
                                    [&text](const Language& l) { return text.contains(l.value); });
    // A hint that names no known language keeps the current one, but the file is still marked as
    // used.
    if (named != languages.end()) {
        setLocale(AppLocale(named->type));
    }
    // Appending leaves the former text as it was, byte for byte.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write("\nInit=false\n") < 0) {
        // When the write fails, the hint stays unmarked and is applied again on the next start.
        AppLogger::error(QStringLiteral("write INI file failed"), file.errorString());
    }
}

// Stores the code and saves it before notifying. The shell then relabels, and the node sections
// are renamed when a NodeController is registered.
void CommonController::setLocale(const AppLocale& locale) {
    _locale = locale;
    GlobalData::appData().currentLocale = locale.languageCode();
    GlobalData::saveAppData();
    emit changed();
    UiShell::instance().applyLocale(locale);
    // The node list names its countries in the language of its last grouping.
    if (auto* nodes = ServiceRegistry::instance().find<NodeController>()) {
        nodes->renameSections();
    }
}

// For example, "share" starts UserController::getData and returns 2; an unknown key starts nothing
// and returns none.
std::optional<double> CommonController::getTabIndex(const QString& key) {
    const Page* page = pageOf(key);
    if (!page) {
        return std::nullopt;
    }
    ServiceRegistry& registry = ServiceRegistry::instance();
    if (page->refresh == Refresh::nodes) {
        if (auto* nodes = registry.find<NodeController>()) {
            nodes->getData();
        }
    } else if (page->refresh == Refresh::user) {
        if (auto* user = registry.find<UserController>()) {
            user->getData();
        }
    }
    return page->sidebarEntry;
}

void CommonController::toPage(const QString& key) {
    const std::optional<double> index = getTabIndex(key);
    if (!index) {
        AppLogger::ui(QStringLiteral("toPage: no page is called ") + key, AppLogLevel::warn);
        return;
    }
    const Page* page = pageOf(key);
    // The position in pages(), not the sidebar index: "login" gives 4 here while its sidebar entry
    // is 1.
    _pageIndex = static_cast<int>(page - pages().data());
    setItemIndex(*index);
}

void CommonController::tapSidebarEntry(int index) {
    const Audience audience = isRegisteredUser() ? Audience::registered : Audience::guests;
    const auto& table = pages();
    // Takes the first page on this entry that serves everyone or the current audience: entry 1
    // leads a signed-in user to "account" and a guest to "login". An index no page uses does
    // nothing.
    const auto found = std::find_if(table.begin(), table.end(), [&](const Page& page) {
        return page.sidebarEntry == index &&
               (page.audience == Audience::everyone || page.audience == audience);
    });
    if (found != table.end()) {
        toPage(found->key);
    }
}

void CommonController::setItemIndex(double index) {
    _itemIndex = index;
    emit changed();
}

// The pointer-to-member arguments pick which controller field and which AppData field to set, so
// all three switches share one path: set both, save, notify.
void CommonController::_setSwitch(bool CommonController::*field, bool AppData::*stored, bool on) {
    this->*field = on;
    GlobalData::appData().*stored = on;
    GlobalData::saveAppData();
    emit changed();
}

void CommonController::setAutoConnect(bool on) {
    _setSwitch(&CommonController::_autoConnect, &AppData::autoConnect, on);
}

void CommonController::setStartUp(bool on) {
    _setSwitch(&CommonController::_startUp, &AppData::startUp, on);
    // The switch is stored before the login item is touched, so a failed registration leaves the
    // stored switch as the user set it.
    LaunchAtLogin& loginItem = Platform::launchAtLogin();
    // A refusal is logged by the login item itself.
    if (on) {
        loginItem.enable();
    } else {
        loginItem.disable();
    }
}

void CommonController::setBackground(bool on) {
    _setSwitch(&CommonController::_background, &AppData::background, on);
}

}  // namespace tolvex
