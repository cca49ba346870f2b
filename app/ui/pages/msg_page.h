#pragma once

#include "ui/pages/page.h"
#include "ui/widget/tappable_lines.h"

class QModelIndex;
class QStackedWidget;

namespace tolvex {

class ImageView;
class MessageListModel;
class UserController;

// The message centre: the messages the user controller last fetched (the page fetches none), the
// unread ones marked. A tap opens the message in an alert, with "Learn More" for a message of
// type 1, and has it marked read at once, whatever is chosen in the alert. From the keyboard
// the list is one Tab stop whose arrow keys choose a message and Space or Return opens it.
class MsgPage : public Page {
    Q_OBJECT

public:
    explicit MsgPage(UserController& user, QWidget* parent = nullptr);

    QListView* list() const { return _list; }

private:
    void retranslate() override;
    void refresh() override;
    void applyScale() override;
    void openMessage(const QModelIndex& index);

    UserController& _user;
    QStackedWidget* _body;
    MessageListModel* _model;
    TapListView* _list;
    ImageView* _empty;
};

}  // namespace tolvex
