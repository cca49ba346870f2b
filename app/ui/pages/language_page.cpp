/*
 * Lists the interface languages as toggle rows in a scrolling column and marks the one whose code
 * matches the common controller's locale. A tap sets the locale, and each change of the controller
 * re-marks the rows.
 */
#include "ui/pages/language_page.h"

#include <QVBoxLayout>

#include "controller/common_controller.h"
#include "generated/l10n.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widgets/setting_item.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {

LanguagePage::LanguagePage(CommonController& common, QWidget* parent)
    : SettingSubPage(QStringLiteral("languagePage"), parent),
      _common(common) {
    QVBoxLayout* list = addScrollingList();
    for (const CommonController::Language& language : CommonController::languageList()) {
        // A language with an empty type is set as the locale "en" when its row is tapped.
        const QString code = language.type.isEmpty() ? QStringLiteral("en") : language.type;
        auto* row = new SettingToggleItem([this, code] { _common.setLocale(AppLocale(code)); });
        row->setObjectName(QStringLiteral("language_") + code);
        row->setTitle(language.label);
        // One language of the list is chosen.
        row->setAccessibleRole(QAccessible::RadioButton);
        list->addWidget(row);
        _rows.push_back(row);
    }
    list->addStretch();
    connect(&_common, &CommonController::changed, this, &LanguagePage::refresh);
}

void LanguagePage::retranslate() {
    titleBar()->setTitle(pageTexts().language());
}

void LanguagePage::refresh() {
    const QString current = _common.locale().languageCode();
    const auto& languages = CommonController::languageList();
    // Rows were created in the same order as languageList(), so row i stands for language i.
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        _rows[i]->setValue(languages[i].type == current);
    }
}

}  // namespace tolvex
