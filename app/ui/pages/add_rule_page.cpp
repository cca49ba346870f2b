/*
 * Lists every built-in rule set from NodeController::rawRuleSet() as a row whose check disc shows
 * whether the controller's tag list holds that set's tag. The constructor registers a new
 * AddRuleController with the service registry. It builds the rows in _rules order and keeps their
 * discs in _checks in that same order, so refresh can pair _rules[i] with _checks[i]. A tap adds
 * or removes the rule through the controller, and the controller's changed signal reruns refresh.
 */
#include "ui/pages/add_rule_page.h"

#include <algorithm>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/add_rule_controller.h"
#include "controller/node_controller.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/check_disc.h"
#include "ui/widget/image_view.h"
#include "ui/widget/leading_label.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widgets/setting_section.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace add_rule_page_ {
namespace {

constexpr int kCheckSize = 22;

}  // namespace
}  // namespace add_rule_page_

AddRulePage::AddRulePage(const QVariantMap& arguments, QWidget* parent)
    : SettingSubPage(QStringLiteral("addRulePage"), parent),
      _controller(ServiceRegistry::instance().put(std::make_unique<AddRuleController>())),
      _rules(NodeController::rawRuleSet()) {
    QVBoxLayout* list = addScrollingList();
    for (const RuleSetRow& rule : _rules) {
        list->addWidget(_buildItemCell(rule));
        list->addWidget(new SettingDivider);
    }
    list->addStretch();
    connect(_controller, &AddRuleController::changed, this, &AddRulePage::refresh);
    // The controller reads the route's arguments only after kInitDelayMs; with this as the timer's
    // context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(kInitDelayMs, this,
                       [this, arguments] { _controller->initData(arguments); });
}

QWidget* AddRulePage::_buildItemCell(const RuleSetRow& rule) {
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("rule_") + rule.data.tag);
    auto* badge = new ImageView(
        rule.icon.isEmpty() ? QString() : QStringLiteral(":/assets/images/tag/") + rule.icon,
        QSize(0, 0), cell);
    badge->setObjectName(QStringLiteral("badge"));
    auto* name = new LeadingLabel(cell);
    name->setObjectName(QStringLiteral("name"));
    name->setText(rule.name);
    auto* check = new CheckDisc(colors::kActionFill, add_rule_page_::kCheckSize, cell);
    check->setObjectName(QStringLiteral("check"));
    check->setAccessibleName(rule.name);
    // clicked fires only for user taps, not for setChecked in refresh, so refreshing never loops
    // back into addRule or remove; ticked is the disc's new state.
    connect(check, &QAbstractButton::clicked, this, [this, rule](bool ticked) {
        if (ticked) {
            _controller->addRule(rule);
        } else {
            _controller->remove(rule);
        }
    });
    _checks.push_back(check);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(badge);
    row->addWidget(name, 1);
    row->addWidget(check);
    followScale(cell, [cell, badge, name, row] {
        cell->setFixedHeight(Scale::px(100));
        badge->setFixedSize(Scale::px(48), Scale::px(48));
        row->setSpacing(Scale::px(20));
        MyTextStyle::medium(colors::kText, Scale::u(type::kBody)).applyTo(name);
    });
    return cell;
}

void AddRulePage::retranslate() {
    titleBar()->setTitle(pageTexts().ruleList());
}

void AddRulePage::refresh() {
    // Each disc is ticked when its rule's tag appears anywhere in the list: with tags {a, b} and
    // rules tagged a and c, the first disc is ticked and the second is cleared.
    const std::vector<QString>& tags = _controller->websites();
    for (std::size_t i = 0; i < _rules.size(); ++i) {
        _checks[i]->setChecked(std::find(tags.begin(), tags.end(), _rules[i].data.tag) !=
                               tags.end());
    }
}

}  // namespace tolvex
