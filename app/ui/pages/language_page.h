#pragma once

#include <vector>

#include "ui/pages/setting_sub_page.h"

namespace tolvex {

class CommonController;
class SettingToggleItem;

// The interface language chooser: one row per language of the common controller, in its own
// name, the current one marked. A tap switches the whole app at once and the page stays open.
class LanguagePage : public SettingSubPage {
    Q_OBJECT

public:
    explicit LanguagePage(CommonController& common, QWidget* parent = nullptr);

private:
    void retranslate() override;
    // The mark on the row of the common controller's language.
    void refresh() override;

    CommonController& _common;
    std::vector<SettingToggleItem*> _rows;
};

}  // namespace tolvex
