#pragma once

#include "ui/pages/page.h"

class QLineEdit;
class QVBoxLayout;

namespace tolvex {

class FilledButton;
class PageTitleBar;

// The change-password page: the new password twice, each masked, and Confirm. The backend
// changes a password only through the recovery by e-mail code, so Confirm checks the two texts
// (the sign-up's rules) and hands the new password on to the recovery page, where the code sets
// it; a text that breaks a rule gets its toast.
class ChangePwdPage : public Page {
    Q_OBJECT

public:
    explicit ChangePwdPage(QWidget* parent = nullptr);

signals:
    // Both fields hold `password`, and it keeps the rules.
    void confirmed(const QString& password);

private:
    QLineEdit* buildField(const QString& name);
    void confirm();
    void retranslate() override;
    void applyScale() override;

    PageTitleBar* _titleBar;
    QVBoxLayout* _fields;
    QLineEdit* _newPassword;
    QLineEdit* _repeatPassword;
    FilledButton* _confirm;
};

}  // namespace tolvex
