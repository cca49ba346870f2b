/*
 * Shows the account's sessions from the user controller as device cards in a list, or an empty
 * view with an image, a hint and Refresh when there are none. A stacked widget switches between
 * the two on every refresh, and refresh runs whenever the controller signals `changed`. A
 * RowButtons helper gives each card except the own device a real "Kick Out" button over its
 * painted outline. Pressing it asks for confirmation before the controller kicks out that session.
 * retranslate and applyScale make the list lay out its items again, because the cards paint their
 * own texts and sizes.
 */
#include "ui/pages/device_page.h"

#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/global_data.h"
#include "controller/user_controller.h"
#include "generated/l10n.h"
#include "ui/dialog/alert.h"
#include "ui/pages/device_list.h"
#include "ui/pages/setting_sub_page.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/type_scale.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/image_view.h"
#include "ui/widget/page_title_bar.h"
#include "ui/widget/row_buttons.h"
#include "ui/widget/tap_button.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace device_page_ {
namespace {

// The image for the empty view.
const QString kNoDevices = QStringLiteral(":/assets/images/devices_other.png");

// Design units.
constexpr double kGap = 24;
constexpr double kImageSize = 160;
// Reused by applyScale, so Refresh keeps this size at every scale.
constexpr ButtonSize kRefreshButton{.height = metrics::kControlHeight, .textSize = type::kHeading};

}  // namespace
}  // namespace device_page_

DevicePage::DevicePage(UserController& user, QWidget* parent)
    : Page(parent),
      _user(user),
      _titleBar(backTitleBar(this)),
      _body(new QStackedWidget(this)),
      _model(new DeviceListModel(this)),
      _cards(new DeviceCardDelegate(this)),
      _list(new QListView(_body)) {
    setObjectName(QStringLiteral("devicePage"));
    giveOpaqueGround(this);
    _list->setObjectName(QStringLiteral("deviceList"));
    _list->setModel(_model);
    _list->setItemDelegate(_cards);
    // Cards do not react to selection; only their buttons act.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setFrameShape(QFrame::NoFrame);
    // Every card has the same height (see DeviceCardDelegate::sizeHint), so the view can measure
    // all rows from one.
    _list->setUniformItemSizes(true);
    _kickOuts = new RowButtons(
        _list, {.objectName = QStringLiteral("kickOut"),
                .has =
                    [](const QModelIndex& row) {
                        // The own device shows a badge instead of a button, so it gets no button.
                        return !row.data(DeviceListModel::OwnDeviceRole).toBool();
                    },
                .describe =
                    [](TapButton& button, const QModelIndex& row) {
                        button.setAccessibleName(pageTexts().kickOut());
                        // The row's display text is the device name, which tells apart otherwise
                        // identical "Kick Out" buttons.
                        button.setAccessibleDescription(row.data().toString());
                    },
                .press = [this](const QModelIndex& row) { confirmKickOut(row.row()); },
                .ringRadius = [] { return Scale::u(metrics::kCornerRadius); }});
    _body->addWidget(_list);
    _body->addWidget(buildEmptyView());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_titleBar);
    column->addWidget(_body, 1);
    // The page has no fetch of its own; it repaints from what the controller already holds each
    // time that changes.
    connect(&_user, &UserController::changed, this, &DevicePage::refresh);
}

QWidget* DevicePage::buildEmptyView() {
    _empty = new QWidget(_body);
    _empty->setObjectName(QStringLiteral("deviceEmpty"));
    _emptyImage = new ImageView(device_page_::kNoDevices, QSize(0, 0), _empty);
    _emptyText = plainLabel(QStringLiteral("deviceEmptyText"), _empty);
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    _refresh = new FilledButton({}, looks::action(device_page_::kRefreshButton), _empty);
    _refresh->setObjectName(QStringLiteral("deviceRefresh"));
    connect(_refresh, &QAbstractButton::clicked, this,
            [this] { _user.getUserSession(); });
    _emptyColumn = new QVBoxLayout(_empty);
    _emptyColumn->addStretch();
    _emptyColumn->addWidget(_emptyImage, 0, Qt::AlignHCenter);
    _emptyColumn->addWidget(_emptyText);
    _emptyColumn->addWidget(_refresh);
    _emptyColumn->addStretch();
    return _empty;
}

void DevicePage::retranslate() {
    const S texts = pageTexts();
    _titleBar->setTitle(texts.deviceManage());
    _emptyText->setText(texts.noDevicePleaseRefreshAndTryAgain());
    _refresh->setText(texts.refresh());
    // Runs the describe callback again for each button, so accessible names follow the new
    // language.
    _kickOuts->describeAll();
    // The cards paint their texts, and their buttons' widths follow them.
    _list->doItemsLayout();
    _list->viewport()->update();
}

void DevicePage::refresh() {
    const UserController& user = _user;
    // The own device is matched by the id stored in the app data; without one, only sessions that
    // lack a device id count as own.
    _model->setSessions(user.userSession().list, GlobalData::appData().userData.eid);
    // Zero sessions shows the empty view.
    _body->setCurrentWidget(_model->rowCount() == 0 ? _empty : static_cast<QWidget*>(_list));
}

void DevicePage::applyScale() {
    const int padding = Scale::px(metrics::kPageMargin);
    _titleBar->setContentsMargins(padding, 0, padding, 0);
    _emptyColumn->setContentsMargins(padding, padding, padding, padding);
    _emptyColumn->setSpacing(Scale::px(device_page_::kGap));
    const int image = Scale::px(device_page_::kImageSize);
    _emptyImage->setFixedSize(image, image);
    MyTextStyle::regular(colors::kTextSecondary, Scale::u(type::kBody)).applyTo(_emptyText);
    _refresh->setLook(looks::action(device_page_::kRefreshButton));
    // Asks for each item's size again, since the card height scales.
    _list->doItemsLayout();
}

void DevicePage::confirmKickOut(int row) {
    // A copy, so the session to kick out stays fixed even if the model is reset while the alert is
    // open.
    const UserSessionItem session = _model->record(row);
    const S texts = pageTexts();
    AlertText question = okCancelAlert(texts.tips(), texts.areYouSureYouWantToKickOutThisDevice());
    // The question says "this device": which card asked, a screen reader hears by its name.
    question.description = _model->index(row).data(Qt::DisplayRole).toString();
    // The lambda holds its own copy of the session and a pointer to the controller, and kickOut
    // runs only when the alert is confirmed.
    confirmThen(this, question, [user = &_user, session] { user->kickOut(session); });
}

}  // namespace tolvex
