#pragma once

#include <chrono>

#include <QTimer>
#include "ui/pages/page.h"

class QAbstractButton;
class QLineEdit;

namespace tolvex {

// Password recovery: the code button asks the backend to mail a verification code and then
// counts down before it may ask again; Submit sends the e-mail, the code and the new password
// and, once the backend accepts them, goes back. The countdown belongs to the page: it ends
// when the page goes.
class ForgotPage : public Page {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTick{1000};
    static constexpr int kCountdownStart = 60;

    // `tick` is the countdown's step, a second in the app.
    explicit ForgotPage(std::chrono::milliseconds tick = kTick, QWidget* parent = nullptr);

    // Fills in the e-mail and the new password, as the change of a password hands them on.
    void fill(const QString& email, const QString& password);

    // The code button's label: "Send Code", or the countdown's digits.
    QString codeLabel() const;
    bool isCountingDown() const { return _countdown.isActive(); }

    // The code button: asks for a code unless the e-mail is empty or a countdown runs.
    void sendCode();
    // Starts the countdown, showing its first count.
    void refreshCode();
    // Submit: the recovery request, without checks of its own.
    void updatePwd();

signals:
    void codeLabelChanged(const QString& label);

private:
    void buildForm();
    void retranslate() override;
    void tick();
    void showLabel(const QString& label);

    QLineEdit* _email;
    QLineEdit* _code;
    QAbstractButton* _codeButton;
    QLineEdit* _password;
    QAbstractButton* _submit;
    QTimer _countdown;
    int _count = kCountdownStart;
};

}  // namespace tolvex
