/*
 * Builds the e-mail form for signing in or registering, switches it between the two modes and
 * submits it. The constructor builds the widgets in sign-in mode and may switch to registration
 * after a short delay. setRegistration flips the confirm field and the forgot link, then
 * retranslate rewrites every text that depends on the mode. submit checks the fields through
 * AccountForm before handing them to the user controller.
 */
#include "ui/pages/sign_page.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include "common/toast.h"
#include "controller/account_form.h"
#include "controller/user_controller.h"
#include "generated/l10n.h"
#include "ui/widget/return_submits.h"
#include "ui/widgets/login_form.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {

SignPage::SignPage(UserController& user, const QVariantMap& arguments, QWidget* parent)
    : Page(parent), _user(user) {
    setObjectName(QStringLiteral("signPage"));
    buildForm();
    if (arguments.value(QStringLiteral("type")).toString() == u"reg") {
        // The timer's context is this page, so the switch never fires on a page already destroyed;
        // any other "type", or none, keeps sign-in mode.
        QTimer::singleShot(kModeDelay, this, [this] { setRegistration(true); });
    }
}

void SignPage::buildForm() {
    QVBoxLayout* column = login_form::formColumn(this, login_form::titleBar(this));
    _email = login_form::field(QStringLiteral("signEmail"), false, this);
    _password = login_form::field(QStringLiteral("signPassword"), true, this);
    _confirm = login_form::field(QStringLiteral("signConfirm"), true, this);
    // Hidden because the page starts in sign-in mode; setRegistration shows it again.
    _confirm->hide();
    for (QLineEdit* field : {_email, _password, _confirm}) {
        column->addWidget(field);
    }
    _forgot = new TextLink(QStringLiteral("forgotPassword"), this);
    connect(_forgot, &QAbstractButton::clicked, this, [this] {
        emit openRequested(QStringLiteral("/forgot"), {});
    });
    column->addWidget(_forgot, 0, Qt::AlignTrailing);
    _main = login_form::mainButton(QStringLiteral("signMain"), this);
    connect(_main, &QAbstractButton::clicked, this, &SignPage::submit);
    submitOnReturn({_email, _password, _confirm}, _main);
    column->addWidget(_main);
    column->addSpacing(16);
    _toggle = new TextLink(QStringLiteral("signToggle"), this);
    connect(_toggle, &QAbstractButton::clicked, this, [this] { setRegistration(!_registration); });
    column->addWidget(_toggle);
}

void SignPage::setRegistration(bool registration) {
    _registration = registration;
    _confirm->setVisible(registration);
    _forgot->setVisible(!registration);
    // The main button's and the toggle's texts both depend on the mode, so they are rewritten on
    // every switch.
    retranslate();
}

void SignPage::retranslate() {
    const S texts = pageTexts();
    setFieldHint(_email, texts.email());
    setFieldHint(_password, texts.enterPassword());
    setFieldHint(_confirm, texts.confirmPassword());
    _forgot->setText(texts.forgotPassword());
    _main->setText(_registration ? texts.signUp() : texts.signIn());
    _toggle->setText(_registration ? texts.backToLogin() : texts.dontHaveAnAccountYetRegisterNow());
    // A new text can change a link's or button's size hint, so the layout is told to recompute it.
    for (QWidget* changed : std::initializer_list<QWidget*>{_forgot, _main, _toggle}) {
        changed->updateGeometry();
    }
}

void SignPage::submit() {
    const AccountForm::Fields fields{
        .email = _email->text(),
        .password = _password->text(),
        .repeated = _registration ? std::optional(_confirm->text()) : std::nullopt};
    // A returned problem is shown as a toast and nothing is sent to the controller.
    if (const auto problem = AccountForm::problem(fields, pageTexts())) {
        Toast::show(*problem);
        return;
    }
    // The third argument is true for sign-in and false for registration; the callback is tied to
    // this page.
    QCoro::connect(
        _user.loginUsername(AccountForm::email(fields.email), fields.password, !_registration),
        this, [this](bool signedIn) {
            // Fields are cleared only on success, so a failed attempt keeps what the user typed.
            if (signedIn) {
                for (QLineEdit* field : {_email, _password, _confirm}) {
                    field->clear();
                }
            }
        });
}

}  // namespace tolvex
