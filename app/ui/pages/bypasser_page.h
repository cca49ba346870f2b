#pragma once

#include "common/event_bus.h"
#include "ui/pages/setting_sub_page.h"

namespace tolvex {

class NodeController;
class SettingItem;
class SwitchRow;

// Split tunnelling: two exclusive switches, "Direct Connection" (mode 1) and "Route via VPN"
// (mode 2); below the switch that is on, the number of websites and of rule sets of its mode,
// each opening its editor. Rebuilds when the node controller notifies and on every AppUpdate.
class BypasserPage : public SettingSubPage {
    Q_OBJECT

public:
    explicit BypasserPage(NodeController& nodes, QWidget* parent = nullptr);

private:
    void retranslate() override;
    void refresh() override;
    SettingItem* _countRow(QWidget* group, const QString& objectName, const QString& route,
                           int type);

    NodeController& _nodes;
    SwitchRow* _direct;
    QWidget* _directCounts;
    SettingItem* _directWebsites;
    SettingItem* _directRules;
    SwitchRow* _route;
    QWidget* _routeCounts;
    SettingItem* _routeWebsites;
    SettingItem* _routeRules;
    EventBus::Subscription _appUpdates;
};

}  // namespace tolvex
