#pragma once

#include <optional>
#include <vector>

#include "common/json.h"
#include "ui/pages/page.h"
#include "ui/pages/tab_navigator.h"

class QLabel;
class QVBoxLayout;

namespace tolvex {

class CommonController;
class HelperInstaller;
class NodeController;
class SettingDetailItem;
class SettingInputItem;
class SettingItem;
class SettingSection;
class SettingToggleItem;
class SystemServiceItem;
class FilledButton;
class UserController;

// The settings tab: a page stack of its own, so the settings list and the pages opened from it
// replace one another inside the tab while the sidebar stays. It starts on "/", the list, and
// keeps whatever was pushed while another page of the window is shown.
class SettingNavigator : public TabNavigator {
    Q_OBJECT

public:
    explicit SettingNavigator(QWidget* parent = nullptr);

private:
    // The routes "/", "/language", "/protocol", "/bypasser", "/addRule" and "/addWebsite".
    RouteStack::RouteTable routeTable();
};

// The settings list: support, language, the start-up switches, the privileged service, the
// proxy port, the protocol, split tunnelling, and the about block with the version and the
// update check. It scrolls with a scroll bar that is always shown.
class SettingPage : public Page {
    Q_OBJECT

public:
    SettingPage(UserController& user, CommonController& common, NodeController& nodes,
                QWidget* parent = nullptr);

private:
    void _buildSupportAndLanguage(QVBoxLayout* list);
    void _buildGeneral(QVBoxLayout* list);
    void _buildAdvanced(QVBoxLayout* list);
    QWidget* _buildMacServiceItem();
    QWidget* _buildAboutSection();
    // The row and the divider below it.
    void _addRow(QVBoxLayout* list, QWidget* row);

    void retranslate() override;
    void refresh() override;
    // The start-up switches, from the common controller.
    void _refreshSwitches();
    // The protocol's stored title, from the node controller.
    void _refreshProtocol();
    void _refreshServiceRow();

    void _onProxyPortFocusChange(bool hasFocus);
    // Stores the typed port, or says it is none and brings the stored one back: when the input
    // loses the focus, and on Return, which sends it as a form's button would.
    void _commitProxyPort();
    // Asks the helper again; the row shows the missing form until the answer is in.
    void _refreshHelperStatus();

    UserController& _user;
    CommonController& _common;
    NodeController& _nodes;
    SettingSection* _supportSection = nullptr;
    SettingSection* _languageSection = nullptr;
    SettingSection* _generalSection = nullptr;
    SettingSection* _advancedSection = nullptr;
    SettingSection* _systemServiceSection = nullptr;
    SettingItem* _support = nullptr;
    SettingItem* _language = nullptr;
    SettingToggleItem* _autoConnect = nullptr;
    SettingToggleItem* _startUp = nullptr;
    SettingToggleItem* _background = nullptr;
    SystemServiceItem* _service = nullptr;
    SettingInputItem* _proxyPort = nullptr;
    SettingDetailItem* _protocol = nullptr;
    // The protocol page's entries in the interface language, whose titles the protocol row shows.
    std::vector<Json> _protocols;
    SettingDetailItem* _bypasser = nullptr;
    QLabel* _aboutUs = nullptr;
    QLabel* _version = nullptr;
    FilledButton* _checkUpdate = nullptr;
    HelperInstaller* _installer = nullptr;
    // The helper's last answer; none while a question is pending.
    std::optional<bool> _helperAvailable;
    quint64 _helperQuestion = 0;
};

}  // namespace tolvex
