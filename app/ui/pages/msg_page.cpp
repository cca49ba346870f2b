/*
 * Shows the user controller's message list in a stacked widget that switches between the list and
 * an empty-state image. Every change of the controller reloads the model and picks the stack's
 * page. A tap on a row opens the message in an alert and reports it read to the controller.
 */
#include "ui/pages/msg_page.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "controller/message_link.h"
#include "controller/user_controller.h"
#include "generated/l10n.h"
#include "ui/dialog/alert.h"
#include "ui/pages/message_list.h"
#include "ui/pages/setting_sub_page.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/widget/image_view.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace msg_page_ {
namespace {

const QString kNoMessages = QStringLiteral(":/assets/images/no_message.png");

// Design units.
constexpr double kEmptyImageWidth = 100;

// The message type whose alert offers its web page.
constexpr qint64 kTypeWithPage = 1;

}  // namespace
}  // namespace msg_page_

// _body is declared before _list, so it already exists when _list is given it as parent. _empty
// gets its parent when the layout takes it, and its size in applyScale.
MsgPage::MsgPage(UserController& user, QWidget* parent)
    : Page(parent),
      _user(user),
      _body(new QStackedWidget(this)),
      _model(new MessageListModel(this)),
      _list(new TapListView(_body)),
      _empty(new ImageView(msg_page_::kNoMessages, QSize(0, 0), nullptr)) {
    setObjectName(QStringLiteral("msgPage"));
    giveOpaqueGround(this);
    _list->setObjectName(QStringLiteral("messageList"));
    _list->setModel(_model);
    _list->setItemDelegate(new MessageCellDelegate(_list));
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setCursor(Qt::PointingHandCursor);
    connect(_list, &TapListView::lineTapped, this, &MsgPage::openMessage);

    _empty->setObjectName(QStringLiteral("messageEmpty"));
    auto* emptyView = new QWidget(_body);
    auto* centred = new QVBoxLayout(emptyView);
    centred->addWidget(_empty, 0, Qt::AlignCenter);
    // The list is stack page 0 and the empty view is page 1; refresh picks by these indices.
    _body->addWidget(_list);
    _body->addWidget(emptyView);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_body);
    connect(&_user, &UserController::changed, this, &MsgPage::refresh);
}

void MsgPage::retranslate() {
    _list->setAccessibleName(pageTexts().messageCenter());
}

void MsgPage::refresh() {
    _model->setMessages(_user.messageList());
    _body->setCurrentIndex(_model->rowCount() == 0 ? 1 : 0);
}

void MsgPage::applyScale() {
    const int width = Scale::px(msg_page_::kEmptyImageWidth);
    _empty->setFixedSize(width, width);
    const int margin = Scale::px(metrics::kCardPadding);
    layout()->setContentsMargins(0, margin, 0, margin);
    // Row heights come from scaled metrics, so the view lays its rows out again and asks the
    // delegate's sizeHint afresh.
    _list->doItemsLayout();
}

void MsgPage::openMessage(const QModelIndex& index) {
    const MessageItem message = _model->record(index.row());
    const S texts = pageTexts();
    const QString title = message.title.value_or(QString());
    const QString content = message.content.value_or(QString());
    // Only type 1 asks with Learn More and opens the message's link on OK; a missing link is
    // passed as an empty string.
    if (message.type == msg_page_::kTypeWithPage) {
        confirmThen(this,
                    {.title = title,
                     .message = content,
                     .okLabel = texts.learnMore(),
                     .cancelLabel = texts.cancel()},
                    [url = message.url.value_or(QString())] { MessageLink::open(url); });
    } else {
        Alert::open(this, {.title = title, .message = content, .okLabel = texts.ok()});
    }
    // At once, not after the alert: the message counts as read once it has been opened.
    _user.read(message.id.value_or(0));
}

}  // namespace tolvex
