/*
 * Builds a page with a back title bar, two masked password fields and a Confirm button, stacked at
 * the top of a column. Confirm passes both texts to PasswordRules::problem: a problem is shown as
 * a toast and the page stays, otherwise `confirmed` carries the first field's text. retranslate
 * fills the title, the hints and the button text in the current language. applyScale sets every
 * pixel size (margins, spacing, the fields' style sheet, font, placeholder colour and height), so
 * it must run before the page shows at a given scale.
 */
#include "ui/pages/change_pwd_page.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "common/toast.h"
#include "controller/password_rules.h"
#include "generated/l10n.h"
#include "ui/pages/setting_sub_page.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/type_scale.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widget/return_submits.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace change_pwd_page_ {
namespace {

// Design units.
constexpr double kGap = 24;
// applyScale passes this size to looks::action again, so the Confirm button's height and text
// follow a change of scale.
constexpr ButtonSize kConfirmButton{.height = metrics::kControlHeight, .textSize = type::kHeading};

// What a masked field shows for each character typed.
constexpr int kMaskCharacter = 0x2022;

}  // namespace
}  // namespace change_pwd_page_

ChangePwdPage::ChangePwdPage(QWidget* parent)
    : Page(parent),
      _titleBar(backTitleBar(this)),
      _newPassword(buildField(QStringLiteral("newPassword"))),
      _repeatPassword(buildField(QStringLiteral("repeatPassword"))),
      _confirm(new FilledButton({}, looks::action(change_pwd_page_::kConfirmButton), this)) {
    setObjectName(QStringLiteral("changePwdPage"));
    giveOpaqueGround(this);
    _confirm->setObjectName(QStringLiteral("changePwdConfirm"));
    // Both the click and Return in either field go through confirm, so the rules are checked on
    // every path to `confirmed`.
    connect(_confirm, &QAbstractButton::clicked, this, &ChangePwdPage::confirm);
    submitOnReturn({_newPassword, _repeatPassword}, _confirm);

    // Kept as a member because applyScale sets its margins and spacing at each scale; the title
    // bar stays outside it so it can take different margins.
    _fields = new QVBoxLayout;
    _fields->addWidget(_newPassword);
    _fields->addWidget(_repeatPassword);
    _fields->addWidget(_confirm);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_titleBar);
    column->addLayout(_fields);
    // The stretch takes the spare height, keeping the fields under the title bar at any window
    // height.
    column->addStretch();
}

QLineEdit* ChangePwdPage::buildField(const QString& name) {
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    field->setFrame(false);
    return field;
}

void ChangePwdPage::confirm() {
    // Read once, so the text checked is the same text that is emitted.
    const QString password = _newPassword->text();
    // An empty optional means both texts pass the rules; otherwise only the first problem is
    // shown.
    if (const auto problem =
            PasswordRules::problem(password, _repeatPassword->text(), pageTexts())) {
        Toast::show(*problem);
        return;
    }
    emit confirmed(password);
}

void ChangePwdPage::retranslate() {
    const S texts = pageTexts();
    _titleBar->setTitle(texts.changePassword());
    setFieldHint(_newPassword, texts.newPassword());
    // The same hint as the first field: the name says which one this is.
    setFieldHint(_repeatPassword, texts.newPassword(), texts.confirmPassword());
    _confirm->setText(texts.confirm());
}

void ChangePwdPage::applyScale() {
    const int padding = Scale::px(metrics::kPageMargin);
    _titleBar->setContentsMargins(padding, 0, padding, 0);
    // The top padding is half of the others, e.g. a padding of 24 px gives 12 px between the title
    // bar and the first field.
    _fields->setContentsMargins(padding, padding / 2, padding, padding);
    _fields->setSpacing(Scale::px(change_pwd_page_::kGap));
    // One sheet serves both fields; the four arguments fill %1 to %4 in order: mask character,
    // fill colour, corner radius and side padding.
    const QString look =
        QStringLiteral(
            "QLineEdit { lineedit-password-character: %1; background: %2; border: none;"
            " border-radius: %3px; padding: 0 %4px; }")
            .arg(change_pwd_page_::kMaskCharacter)
            .arg(colors::css(colors::kFieldFill))
            .arg(Scale::px(metrics::kCornerRadius))
            .arg(Scale::px(metrics::kCardPadding));
    const auto text = MyTextStyle::regular(colors::kText, Scale::u(type::kBody));
    for (QLineEdit* field : {_newPassword, _repeatPassword}) {
        field->setStyleSheet(look);
        text.applyTo(field);
        // The placeholder colour goes through the palette; the style sheet sets only the mask,
        // fill, corners and padding.
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(colors::kPlaceholder));
        field->setPalette(palette);
        field->setFixedHeight(Scale::px(metrics::kControlHeight));
    }
    _confirm->setLook(looks::action(change_pwd_page_::kConfirmButton));
}

}  // namespace tolvex
