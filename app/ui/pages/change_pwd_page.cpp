#include "ui/pages/change_pwd_page.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/toast.h"
#include "controller/password_rules.h"
#include "generated/l10n.h"
#include "ui/pages/page_parts.h"
#include "ui/pages/setting_sub_page.h"
#include "ui/style/colors.h"
#include "ui/style/scale.h"
#include "ui/widget/filled_button.h"
#include "ui/widgets/page_title_bar.h"
#include "ui/widgets/scaled_style.h"

namespace tolvex {
namespace {

// Design units.
constexpr double kPadding = 40;
constexpr double kGap = 24;
constexpr double kFieldHeight = 80;
constexpr double kFieldPadding = 24;
constexpr double kTextSize = 24;
constexpr double kButtonHeight = 80;
constexpr double kButtonTextSize = 28;
constexpr double kCornerRadius = 8;

// What a masked field shows for each character typed.
constexpr int kMaskCharacter = 0x2022;

}  // namespace

ChangePwdPage::ChangePwdPage(QWidget* parent)
    : Page(parent),
      _titleBar(new PageTitleBar([this] { emit backRequested(); }, this)),
      _newPassword(buildField(QStringLiteral("newPassword"))),
      _repeatPassword(buildField(QStringLiteral("repeatPassword"))),
      _confirm(new FilledButton({}, greenButtonLook(kButtonHeight, kButtonTextSize), this)) {
    setObjectName(QStringLiteral("changePwdPage"));
    giveOpaqueGround(this);
    _confirm->setObjectName(QStringLiteral("changePwdConfirm"));
    connect(_confirm, &QAbstractButton::clicked, this, &ChangePwdPage::confirm);

    _fields = new QVBoxLayout;
    _fields->addWidget(_newPassword);
    _fields->addWidget(_repeatPassword);
    _fields->addWidget(_confirm);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_titleBar);
    column->addLayout(_fields);
    column->addStretch();
    retranslate();
    applyScale();
}

QLineEdit* ChangePwdPage::buildField(const QString& name) {
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    field->setFrame(false);
    return field;
}

void ChangePwdPage::confirm() {
    const QString password = _newPassword->text();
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
    _newPassword->setPlaceholderText(texts.newPassword());
    _repeatPassword->setPlaceholderText(texts.newPassword());
    _confirm->setText(texts.confirm());
}

void ChangePwdPage::applyScale() {
    const int padding = int(Scale::u(kPadding));
    _titleBar->setContentsMargins(padding, 0, padding, 0);
    _fields->setContentsMargins(padding, padding / 2, padding, padding);
    _fields->setSpacing(int(Scale::u(kGap)));
    const QString look =
        QStringLiteral(
            "QLineEdit { lineedit-password-character: %1; background: #%2; border: none;"
            " border-radius: %3px; padding: 0 %4px; }")
            .arg(kMaskCharacter)
            .arg(colors::kInputFill & 0xFFFFFF, 6, 16, QLatin1Char('0'))
            .arg(int(Scale::u(kCornerRadius)))
            .arg(int(Scale::u(kFieldPadding)));
    const auto text = MyTextStyle::regular(colors::kBlack, Scale::u(kTextSize));
    for (QLineEdit* field : {_newPassword, _repeatPassword}) {
        field->setStyleSheet(look);
        text.applyTo(field);
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(colors::kBlack25));
        field->setPalette(palette);
        field->setFixedHeight(int(Scale::u(kFieldHeight)));
    }
    _confirm->setLook(greenButtonLook(kButtonHeight, kButtonTextSize));
}

}  // namespace tolvex
