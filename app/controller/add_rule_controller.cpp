/*
 * Adds and removes rule-set tags in the current mode's list through SplitListController, keyed by
 * the row's tag.
 */
#include "controller/add_rule_controller.h"

namespace tolvex {

AddRuleController::AddRuleController()
    : SplitListController(&AppData::bypassSubList, &AppData::routeSubList) {}

void AddRuleController::addRule(const RuleSetRow& row) {
    insertFirst(row.data.tag);
}

void AddRuleController::remove(const RuleSetRow& row) {
    removeFirst(row.data.tag);
}

}  // namespace tolvex
