#pragma once

#include <chrono>
#include <optional>

#include <QTimer>
#include <qcoro/qcorotask.h>

#include "ui/pages/page.h"

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace tolvex {

class PageTitleBar;

// Password recovery: the code button asks the backend to mail a verification code and then
// counts down before it may ask again; Submit sends the e-mail, the code and the new password
// once they keep the sign-up's rules (AccountForm) and, once the backend accepts them, goes
// back. The countdown belongs to the page: it ends
// when the page goes.
//
// The same form sets a new password for the signed-in account (changePasswordOf): it is then
// titled, says that the code went to the account's address and asks for nothing but the code.
class ForgotPage : public Page {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTick{1000};
    static constexpr int kCountdownStart = 60;

    // `tick` is the countdown's step, a second in the app.
    explicit ForgotPage(std::chrono::milliseconds tick = kTick, QWidget* parent = nullptr);

    // Asks the backend to mail a verification code to `email`, without a loading toast; true
    // once it accepted, else its refusal is toasted.
    static QCoro::Task<bool> mailCode(QString email);

    // Makes the form the change of the account's password to `password`, right after a code
    // was mailed to the account's `email`: the countdown runs from its start, and the code
    // field holds the focus.
    void changePasswordOf(const QString& email, const QString& password);

    // The code button's label: "Send Code", or the countdown's digits.
    QString codeLabel() const;
    bool isCountingDown() const { return _countdown.isActive(); }

    // The code button: asks for a code unless the e-mail is blank or a countdown runs.
    void sendCode();
    // Starts the countdown, showing its first count.
    void refreshCode();
    // Submit: the recovery request, once the fields keep the rules; else the toast of the first
    // field that does not.
    void updatePwd();

signals:
    void codeLabelChanged(const QString& label);

private:
    void buildForm();
    void retranslate() override;
    void tick();
    // The code button: "Send Code", or the seconds `left` while it counts down.
    void showCode(std::optional<int> left);

    PageTitleBar* _titleBar;
    QLabel* _mailedTo;
    QLineEdit* _email;
    QLineEdit* _code;
    QAbstractButton* _codeButton;
    QLineEdit* _password;
    QAbstractButton* _submit;
    QTimer _countdown;
    int _count = kCountdownStart;
    // The account's address while the form changes its password.
    std::optional<QString> _account;
};

}  // namespace tolvex
