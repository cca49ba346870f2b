#include "ui/pages/forgot_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include "common/error_text.h"
#include "common/toast.h"
#include "controller/account_form.h"
#include "controller/ui_shell.h"
#include "generated/l10n.h"
#include "http/app_api.h"
#include "model/json_fields.h"
#include "ui/pages/setting_sub_page.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widget/return_submits.h"
#include "ui/widgets/login_form.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace forgot_page_ {
namespace {

constexpr int kCodeButtonWidth = 110;

// The recovery request with its loading toast, which closes however the request ends (also
// when the page has gone meanwhile); true once the backend accepted it.
QCoro::Task<bool> recoverPassword(Json body) {
    UiShell::instance().showLoadingToast();
    bool recovered = false;
    try {
        co_await AppApi::forgot(body);
        Toast::show(pageTexts().passwordRecoverySuccessful());
        recovered = true;
    } catch (...) {
        Toast::show(errorText(std::current_exception()));
    }
    UiShell::instance().closeLoadingToasts();
    co_return recovered;
}

}  // namespace
}  // namespace forgot_page_

QCoro::Task<bool> ForgotPage::mailCode(QString email) {
    Json body = Json::object();
    body["email"] = json::value(email);
    try {
        co_await AppApi::sendCode(std::move(body));
        co_return true;
    } catch (...) {
        Toast::show(errorText(std::current_exception()));
    }
    co_return false;
}

ForgotPage::ForgotPage(std::chrono::milliseconds tick, QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("forgotPage"));
    // White of its own: the account tab shows it too, where no navigator paints the ground.
    giveOpaqueGround(this);
    _countdown.setInterval(tick);
    connect(&_countdown, &QTimer::timeout, this, &ForgotPage::tick);
    buildForm();
}

void ForgotPage::buildForm() {
    _titleBar = login_form::titleBar(this);
    QVBoxLayout* column = login_form::formColumn(this, _titleBar);
    _mailedTo = new QLabel(this);
    _mailedTo->setObjectName(QStringLiteral("forgotMailedTo"));
    _mailedTo->setTextFormat(Qt::PlainText);
    _mailedTo->setWordWrap(true);
    _mailedTo->setAlignment(Qt::AlignCenter);
    MyTextStyle::regular(colors::kCaption, type::kFixedBody).applyTo(_mailedTo);
    _mailedTo->hide();
    column->addWidget(_mailedTo);
    _email = login_form::field(QStringLiteral("forgotEmail"), false, this);
    column->addWidget(_email);

    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(10);
    _code = login_form::field(QStringLiteral("forgotCode"), false, this);
    codeRow->addWidget(_code, 1);
    _codeButton = new FilledButton(QString(),
                                   looks::quiet({.height = metrics::kFormControlHeight,
                                                 .textSize = type::kFixedControl,
                                                 .minimumWidth = forgot_page_::kCodeButtonWidth,
                                                 .fixed = true},
                                                colors::kAccent),
                                   this);
    _codeButton->setObjectName(QStringLiteral("forgotCodeButton"));
    connect(_codeButton, &QAbstractButton::clicked, this, &ForgotPage::sendCode);
    codeRow->addWidget(_codeButton);
    column->addLayout(codeRow);

    _password = login_form::field(QStringLiteral("forgotNewPassword"), true, this);
    column->addWidget(_password);
    _submit = login_form::mainButton(QStringLiteral("forgotSubmit"), this);
    connect(_submit, &QAbstractButton::clicked, this, &ForgotPage::updatePwd);
    submitOnReturn({_email, _code, _password}, _submit);
    column->addWidget(_submit);
}

void ForgotPage::retranslate() {
    const S texts = pageTexts();
    setFieldHint(_email, texts.email());
    setFieldHint(_code, texts.enterVerificationCode());
    setFieldHint(_password, texts.enterPassword());
    _submit->setText(texts.submit());
    showCode(isCountingDown() ? std::optional<int>(_count) : std::nullopt);
    if (_account) {
        _titleBar->setTitle(texts.changePassword());
        _mailedTo->setText(texts.aVerificationCodeHasBeenSentToYourEmail() + u'\n' + *_account);
    }
}

void ForgotPage::changePasswordOf(const QString& email, const QString& password) {
    _account = email;
    _email->setText(email);
    _password->setText(password);
    // Both are settled: the address is the account's, the password was typed twice before.
    _email->hide();
    _password->hide();
    _mailedTo->show();
    retranslate();
    refreshCode();
    // The code is all that is left to type; the form itself held the focus.
    _code->setFocus(Qt::OtherFocusReason);
}

QString ForgotPage::codeLabel() const {
    return _codeButton->text();
}

void ForgotPage::showCode(std::optional<int> left) {
    const S texts = pageTexts();
    // The seconds in the language's digits, as its description says them.
    const QString label = left ? texts.numbers().toString(*left) : texts.sendCode();
    _codeButton->setText(label);
    // The code field beside it takes the room its hint asks for, but never the button's text.
    _codeButton->setMinimumWidth(_codeButton->sizeHint().width());
    // The digits alone told a screen reader nothing of what the button is.
    _codeButton->setAccessibleName(texts.sendCode());
    _codeButton->setAccessibleDescription(
        left ? labelledValue(_codeButton, texts.secondsUntilANewCode(),
                             texts.numbers().toString(*left))
             : QString());
    emit codeLabelChanged(label);
}

void ForgotPage::sendCode() {
    const S texts = pageTexts();
    if (const auto missing = AccountForm::emailProblem(_email->text(), texts)) {
        Toast::show(*missing);
        return;
    }
    if (codeLabel() != texts.sendCode()) {
        return;  // a countdown runs
    }
    QCoro::connect(mailCode(AccountForm::email(_email->text())), this, [this](bool sent) {
        if (sent) {
            refreshCode();
        }
    });
}

void ForgotPage::refreshCode() {
    showCode(_count);
    _countdown.start();
}

void ForgotPage::tick() {
    if (_count != 0) {
        --_count;
        showCode(_count);
        return;
    }
    _countdown.stop();
    _count = kCountdownStart;
    showCode(std::nullopt);
}

void ForgotPage::updatePwd() {
    // The rules of the sign-up: the backend would take an empty address or code only to refuse
    // it, and would set a password of one character.
    const AccountForm::Fields fields{
        .email = _email->text(), .password = _password->text(), .code = _code->text()};
    if (const auto problem = AccountForm::problem(fields, pageTexts())) {
        Toast::show(*problem);
        return;
    }
    Json body = Json::object();
    body["email"] = json::value(AccountForm::email(fields.email));
    body["password"] = json::value(fields.password);
    body["code"] = json::value(fields.code->trimmed());
    QCoro::connect(forgot_page_::recoverPassword(std::move(body)), this, [this](bool recovered) {
        if (recovered) {
            emit backRequested();
        }
    });
}

}  // namespace tolvex
