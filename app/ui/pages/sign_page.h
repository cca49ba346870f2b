#pragma once

#include <chrono>

#include "ui/pages/page.h"

class QAbstractButton;
class QLineEdit;

namespace tolvex {

class TextLink;
class UserController;

// The e-mail form of the login tab, for signing in or registering. Its route argument's "type"
// ("reg" for registration; anything else, or none, for sign-in) sets the mode shortly after the
// page opens; the bottom link toggles it in place. The three fields keep their texts across
// mode changes. The main button checks the fields (AccountForm) and hands them to the user
// controller, which signs in.
class SignPage : public Page {
    Q_OBJECT

public:
    // After the page is made, before it reads its route argument.
    static constexpr std::chrono::milliseconds kModeDelay{10};

    // `arguments` are the route's.
    SignPage(UserController& user, const QVariantMap& arguments, QWidget* parent = nullptr);

    bool isRegistration() const { return _registration; }
    void setRegistration(bool registration);
    // The main button's checks, in order, then the sign-in or registration.
    void submit();

private:
    void buildForm();
    void retranslate() override;

    UserController& _user;
    bool _registration = false;
    QLineEdit* _email;
    QLineEdit* _password;
    QLineEdit* _confirm;
    TextLink* _forgot;
    QAbstractButton* _main;
    TextLink* _toggle;
};

}  // namespace tolvex
