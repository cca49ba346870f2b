#pragma once

#include <vector>

#include "services/config_transformer_service.h"
#include "ui/pages/setting_sub_page.h"

class QAbstractButton;

namespace tolvex {

class AddRuleController;

// The rule-set picker: one row per built-in rule set, with its badge, its name and a round
// checkbox that is ticked while the mode's list holds the set's tag. Ticking adds the tag,
// unticking removes it; the rest of the row takes no tap. The list of the route's mode is bound
// 10 ms after the page opens; until then every row is unticked.
class AddRulePage : public SettingSubPage {
    Q_OBJECT

public:
    static constexpr int kInitDelayMs = 10;

    // `arguments` are the route's: the mode ("type") whose list the page edits.
    explicit AddRulePage(const QVariantMap& arguments, QWidget* parent = nullptr);

private:
    QWidget* _buildItemCell(const RuleSetRow& row);
    void retranslate() override;
    void refresh() override;

    AddRuleController* _controller;
    std::vector<RuleSetRow> _rules;
    std::vector<QAbstractButton*> _checks;
};

}  // namespace tolvex
