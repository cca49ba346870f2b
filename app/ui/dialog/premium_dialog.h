#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace tolvex {

class UserController;

// Asks a free account to upgrade before it connects to a premium node: a white card with the
// picture, the reason and "Upgrade to the premium" (which opens the upgrade page and closes the
// dialog at once), and a close mark below the card. Shown by the shell over a barrier that
// closes it too.
class PremiumDialog : public QWidget {
    Q_OBJECT

public:
    explicit PremiumDialog(UserController& user, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildCard();
    void retranslate();
    void dismiss();

    UserController& _user;
    QLabel* _reason;
    QAbstractButton* _upgrade;
    QAbstractButton* _close;
};

}  // namespace tolvex
