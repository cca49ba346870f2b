#pragma once

#include "ui/pages/page.h"
#include "ui/pages/tab_navigator.h"

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace tolvex {

class FilledButton;
class ImageView;
class UserController;

// The account tab: its own stack of the account page ("/"), the change-password page
// ("/changePwd"), the device page ("/deviceManage") and the password recovery ("/forgot"),
// which takes the change-password page's place once its passwords are confirmed and a code
// was mailed to the account. Another name fails with InvalidRouteException ("Invalid route: "
// and the name).
class AccountNavigator : public TabNavigator {
    Q_OBJECT

public:
    explicit AccountNavigator(UserController& user, QWidget* parent = nullptr);

private:
    QWidget* buildChangePwdPage();
    // Mails a code to the account's address and then puts the recovery, with the address and
    // `password`, in the place of `page`: the code it asks for is what sets the password. An
    // account without an address, or a refused mail, gets its toast and `page` stays.
    void recoverWith(QWidget* page, const QString& password);

    UserController& _user;
};

// The account's plan, number, e-mail and expiry, the upgrade button, the device count, and the
// buttons to the device and password pages, account deletion and sign-out. Deletion and
// sign-out ask first and act only on OK.
class AccountPage : public Page {
    Q_OBJECT

public:
    explicit AccountPage(UserController& user, QWidget* parent = nullptr);

private:
    QWidget* buildAccountSection();
    QWidget* buildDeviceSection();
    void retranslate() override;
    void refresh() override;
    void applyScale() override;
    void confirmDeletion();
    void confirmSignOut();

    UserController& _user;
    QVBoxLayout* _column;
    QVBoxLayout* _accountRows;
    QVBoxLayout* _deviceRows;
    QGridLayout* _buttons;
    QLabel* _accountHeading;
    ImageView* _vipIcon;
    QLabel* _plan;
    QLabel* _number;
    QLabel* _email;
    QLabel* _expiry;
    FilledButton* _upgrade;
    QWidget* _divider;
    QLabel* _deviceHeading;
    QLabel* _deviceCount;
    QLabel* _deviceNote;
    FilledButton* _deviceManage;
    FilledButton* _changePassword;
    FilledButton* _deleteAccount;
    FilledButton* _exitLogin;
};

}  // namespace tolvex
