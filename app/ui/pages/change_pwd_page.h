#pragma once

#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace tolvex {

class FilledButton;
class PageTitleBar;

// The change-password page: the old password and the new one twice, each masked. The backend
// offers no way to change a password, so the page does not pretend to: its button says that it
// opens the help page, and what is typed is never read or sent.
class ChangePwdPage : public QWidget {
    Q_OBJECT

public:
    explicit ChangePwdPage(QWidget* parent = nullptr);

signals:
    void backRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    QLineEdit* buildField(const QString& name);
    void retranslate();
    void applyScale();

    PageTitleBar* _titleBar;
    QVBoxLayout* _fields;
    QLineEdit* _oldPassword;
    QLineEdit* _newPassword;
    QLineEdit* _repeatPassword;
    FilledButton* _support;
};

}  // namespace tolvex
