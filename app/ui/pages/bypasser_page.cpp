/*
 * Lets the user choose the bypass mode and reach the website and rule editors for that mode. Two
 * SwitchRows stand for mode 1 (bypass) and mode 2 (route), and each is followed by a group of
 * count rows. A flip only sets NodeController's bypasser type; refresh reads the type back, sets
 * both switches and shows only the matching group. refresh runs on each change of the controller
 * and on every AppUpdate event, and takes its counts from the site and rule lists in
 * GlobalData::appData.
 */
#include "ui/pages/bypasser_page.h"

#include <functional>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "bean/app_update.h"
#include "common/global_data.h"
#include "controller/node_controller.h"
#include "generated/l10n.h"
#include "ui/pages/setting_page.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/leading_label.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widget/toggle_switch.h"
#include "ui/widgets/setting_item.h"
#include "ui/widgets/setting_section.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace bypasser_page_ {
namespace {

QLabel* wrappedLabel(QWidget* parent) {
    auto* label = new LeadingLabel(parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace
}  // namespace bypasser_page_

// A mode's switch with its title and the grey explanation below it. A flip reports the new
// state; the page decides the mode and sets the switch back from it.
class SwitchRow : public QWidget {
public:
    SwitchRow(const QString& switchName, std::function<void(bool on)> onFlip, QWidget* parent)
        : QWidget(parent),
          _title(bypasser_page_::wrappedLabel(this)),
          _description(bypasser_page_::wrappedLabel(this)),
          _switch(new ToggleSwitch(this)) {
        _switch->setObjectName(switchName);
        // clicked fires only for user flips, so the setChecked call in setOn during refresh
        // doesn't call onFlip again.
        connect(_switch, &QAbstractButton::clicked, this, std::move(onFlip));
        auto* lines = new QVBoxLayout;
        lines->addWidget(_title);
        lines->addWidget(_description);
        auto* row = new QHBoxLayout(this);
        row->addLayout(lines, 1);
        row->addWidget(_switch);
        // Descriptions stay readable on the small window, as in the settings list.
        MyTextStyle::regular(colors::kCaption, type::kFixedSmall).applyTo(_description);
        // The title font, line spacing and row margins are redone at each scale change; the
        // description keeps its fixed size.
        followScale(this, [this, lines, row] {
            MyTextStyle::medium(colors::kText, Scale::u(type::kBody)).applyTo(_title);
            lines->setSpacing(Scale::px(10));
            row->setContentsMargins(0, Scale::px(24), 0, Scale::px(24));
        });
    }

    void setTexts(const QString& title, const QString& description) {
        _title->setText(title);
        _description->setText(description);
        // The switch carries the same texts for screen readers.
        _switch->setAccessibleName(title);
        _switch->setAccessibleDescription(description);
    }
    void setOn(bool on) { _switch->setChecked(on); }

private:
    QLabel* _title;
    QLabel* _description;
    ToggleSwitch* _switch;
};

// Turning a switch on sets its mode, and turning either one off sets 0. With bypass on and route
// flipped on, the type becomes 2 and refresh unticks the bypass switch.
BypasserPage::BypasserPage(NodeController& nodes, QWidget* parent)
    : SettingSubPage(QStringLiteral("bypasserPage"), parent),
      _nodes(nodes),
      _direct(new SwitchRow(
          QStringLiteral("directSwitch"), [this](bool on) { _nodes.setBypasserType(on ? 1 : 0); },
          this)),
      _directCounts(new QWidget(this)),
      _directWebsites(_countRow(_directCounts, QStringLiteral("directWebsites"),
                                QStringLiteral("/addWebsite"), 1)),
      _directRules(
          _countRow(_directCounts, QStringLiteral("directRules"), QStringLiteral("/addRule"), 1)),
      _route(new SwitchRow(
          QStringLiteral("routeSwitch"), [this](bool on) { _nodes.setBypasserType(on ? 2 : 0); },
          this)),
      _routeCounts(new QWidget(this)),
      _routeWebsites(_countRow(_routeCounts, QStringLiteral("routeWebsites"),
                               QStringLiteral("/addWebsite"), 2)),
      _routeRules(
          _countRow(_routeCounts, QStringLiteral("routeRules"), QStringLiteral("/addRule"), 2)) {
    QVBoxLayout* column = this->column();
    // Zero spacing lets the dividers touch the rows around them.
    column->setSpacing(0);
    column->addWidget(_direct);
    column->addWidget(new SettingDivider(this));
    column->addWidget(_directCounts);
    column->addWidget(_route);
    column->addWidget(new SettingDivider(this));
    column->addWidget(_routeCounts);
    column->addStretch();
    connect(&_nodes, &NodeController::changed, this, &BypasserPage::refresh);
    // The event's content is unused: any app update reruns refresh. The subscription's handle is
    // kept in _appUpdates.
    _appUpdates = GlobalData::eventBus().on<AppUpdate>([this](const AppUpdate&) { refresh(); });
}

// A count row of one mode, with the divider below it, in that mode's group.
SettingItem* BypasserPage::_countRow(QWidget* group, const QString& objectName,
                                     const QString& route, int type) {
    // A tap opens the editor route with "type" set to this row's mode.
    auto* row = new SettingItem(
        [this, route, type] { emit openRequested(route, {{QStringLiteral("type"), type}}); },
        group);
    row->setObjectName(objectName);
    // The group gets its layout on the first call and later calls append to it, so the call order
    // sets the row order: websites, then rules.
    auto* rows = qobject_cast<QVBoxLayout*>(group->layout());
    if (rows == nullptr) {
        rows = new QVBoxLayout(group);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
    }
    rows->addWidget(row);
    rows->addWidget(new SettingDivider(group));
    return row;
}

void BypasserPage::retranslate() {
    const S s = pageTexts();
    titleBar()->setTitle(s.bypasser());
    _direct->setTexts(s.bypassVpn(), s.selectAppsAndSiteThatWillConnectToTheInternet());
    _route->setTexts(s.routeViaVpn(), s.selectAppsAndSiteThatWillExclusivelyGoThroughThe());
}

void BypasserPage::refresh() {
    const S s = pageTexts();
    const AppData& data = GlobalData::appData();
    // Only 1 and 2 tick a switch; any other value, such as the 0 set when a switch is turned off,
    // leaves both switches off and both groups hidden.
    const qint64 mode = _nodes.bypasserType();
    const auto count = [](const std::vector<QString>& list, const QString& text) {
        // Three sites give "3 " followed by the translated words.
        return QString::number(list.size()) + u' ' + text;
    };
    _direct->setOn(mode == 1);
    _route->setOn(mode == 2);
    _directWebsites->setTitle(count(data.bypassSiteList, s.websitesSelected()));
    _directRules->setTitle(count(data.bypassSubList, s.rulesSelected()));
    _routeWebsites->setTitle(count(data.routeSiteList, s.websitesSelected()));
    _routeRules->setTitle(count(data.routeSubList, s.rulesSelected()));
    _directCounts->setVisible(mode == 1);
    _routeCounts->setVisible(mode == 2);
}

}  // namespace tolvex
