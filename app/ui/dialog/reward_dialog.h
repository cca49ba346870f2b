#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace tolvex {

class UserController;

// The daily free-VIP reward: the title with a close mark, the VIP picture, the congratulation,
// the free time granted, an invitation to go premium, and the Close and Go Premium buttons.
// Go Premium closes the dialog and opens the top-up page. Its look is fixed (350 x 500, not
// scaled); it relabels when the language changes.
class RewardDialog : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 350;
    static constexpr int kHeight = 500;

    RewardDialog(UserController& user, qint64 freeTimeMs, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildTitle();
    QWidget* buildButtons();
    void retranslate();
    void dismiss();

    UserController& _user;
    qint64 _freeTimeMs;
    QLabel* _title = nullptr;
    QAbstractButton* _closeMark = nullptr;
    QLabel* _congratulation = nullptr;
    QLabel* _freeTime = nullptr;
    QLabel* _invitation = nullptr;
    QAbstractButton* _closeButton = nullptr;
    QAbstractButton* _goPremium = nullptr;
};

}  // namespace tolvex
