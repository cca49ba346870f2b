#pragma once

#include "controller/split_list_controller.h"
#include "services/config_transformer_service.h"

namespace tolvex {

// The rule-set picker's list: the tags of the built-in rule sets that the mode's connections
// send their own way (AppData::bypassSubList for mode 1, routeSubList otherwise).
class AddRuleController : public SplitListController {
    Q_OBJECT

public:
    AddRuleController();

    // Puts the row's tag first. The picker offers it only for a tag the list does not hold.
    void addRule(const RuleSetRow& row);
    // Takes out the first entry equal to the row's tag.
    void remove(const RuleSetRow& row);
};

}  // namespace tolvex
