/*
 * Shows the main window's first page: an upper area with the account lines, the renewal pill, the
 * connect button and the current server with its speed, over a rounded panel holding the node
 * list. The widgets are built once and parented to the upper area or the panel. Sizes are set in
 * applyScale and fixed texts in retranslate. The parts that follow the controllers are set in
 * refresh, which is scheduled on every change signal of the user and node controllers. A tap on a
 * row, on the expand icon, on the connect button or on the pill only calls into a controller; the
 * page redraws when the controller's change comes back.
 */
#include "ui/pages/home_page.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "common/global_data.h"
#include "controller/common_controller.h"
#include "controller/node_controller.h"
#include "controller/user_controller.h"
#include "generated/l10n.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/elided_text.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/image_view.h"
#include "ui/widgets/node_list_model.h"
#include "ui/widgets/node_list_view.h"
#include "ui/widgets/traffic_display.h"
#include "ui/widgets/vpn_status_button.h"
#include "utils/country_display.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace home_page_ {
namespace {

// In design units.
constexpr double kInset = 20;
constexpr double kLineGap = 5;
constexpr double kVipIconSize = 25;
// Fully rounded, in the colour of every upgrade button.
constexpr ButtonSize kRenewalButton{.height = metrics::kControlHeight,
                                    .textSize = type::kHeading,
                                    .weight = QFont::Normal,
                                    .pill = true};
// The vertical spacing between the server label and the place line, in design units.
constexpr double kServerGap = 15;
constexpr double kPanelRadius = 32;
constexpr double kPanelHairline = 1;
// The two free spaces of the upper area share what is left in this ratio.
constexpr int kSpaceAboveButton = 56;
constexpr int kSpaceBelowButton = 32;

// The VIP icon is a square of 25 design units, rescaled on each call so that applyScale can reuse
// it.
QSize vipIconSize() {
    return {Scale::px(kVipIconSize), Scale::px(kVipIconSize)};
}

// A row of `lines`, which take the room, and `end` at its end.
QBoxLayout* linesThenEnd(QLayout* lines, QWidget* end) {
    // `lines` takes stretch 1 and so all spare width; `end` keeps its own width and is centred
    // vertically against the lines.
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addLayout(lines, 1);
    row->addWidget(end, 0, Qt::AlignVCenter);
    return row;
}

// Asks for 800 x 380 design units; the page's layout gives it less width when it has less.
class UpperArea : public QWidget {
public:
    using QWidget::QWidget;

    // The size policy set in buildUpperArea is Maximum across and Fixed down. The width may
    // therefore shrink below this hint but never grow past it, and applyScale pins the height.
    QSize sizeHint() const override {
        return {Scale::px(HomePage::kUpperWidth), Scale::px(HomePage::kUpperHeight)};
    }
};

// White with rounded top corners and a hairline along its top, under the node list.
class NodePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = Scale::u(kPanelRadius);
        QPainterPath shape;
        // The rounded rectangle reaches `radius` past the bottom edge, so its lower corners fall
        // outside the widget and only the top corners show as round.
        shape.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, radius), radius, radius);
        // Clipping to the shape makes the hairline drawn next follow the rounded top corners
        // instead of poking out past them.
        painter.setClipPath(shape);
        painter.fillPath(shape, QColor::fromRgba(colors::kSurface));
        painter.fillRect(QRectF(0, 0, width(), Scale::u(kPanelHairline)),
                         QColor::fromRgba(colors::kDivider));
    }
};

}  // namespace
}  // namespace home_page_

HomePage::HomePage(UserController& user, NodeController& nodes, CommonController& common,
                   QWidget* parent)
    : Page(parent),
      _user(user),
      _nodes(nodes),
      _common(common),
      _backdrop(QStringLiteral(":/assets/images/bg_top.svg")) {
    // The upper area is centred and takes no stretch. The panel takes stretch 1 and gets all the
    // remaining height.
    setObjectName(QStringLiteral("homePage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildUpperArea(), 0, Qt::AlignHCenter);
    column->addWidget(buildNodePanel(), 1);
    // The controllers are connected only after every widget exists, because the slots touch those
    // widgets.
    connectControllers();
}

HomePage::~HomePage() = default;

QWidget* HomePage::buildUpperArea() {
    // `_upperArea` must be set before the rows are built, since each row parents its widgets to
    // it.
    _upperArea = new home_page_::UpperArea(this);
    _upperArea->setObjectName(QStringLiteral("upperArea"));
    _upperArea->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    _upperColumn = new QVBoxLayout(_upperArea);
    _upperColumn->setSpacing(0);
    _upperColumn->addLayout(buildAccountRow());
    _upperColumn->addStretch(home_page_::kSpaceAboveButton);
    _connect = new VpnStatusButton(_nodes.vpnStatus(), _upperArea);
    connect(_connect, &QAbstractButton::clicked, this, [this] { _nodes.startOrStop(); });
    _upperColumn->addWidget(_connect, 0, Qt::AlignHCenter);
    _upperColumn->addStretch(home_page_::kSpaceBelowButton);
    _upperColumn->addLayout(buildServerRow());
    return _upperArea;
}

QBoxLayout* HomePage::buildAccountRow() {
    _accountLine = new ElidedText(_upperArea);
    _accountLine->setObjectName(QStringLiteral("accountLine"));
    connect(_accountLine, &ElidedText::tapped, this, [this] {
        // Where the tap leads is decided at tap time: "account" when signed in, "login" otherwise.
        // refreshUser makes the line tappable only while signed out.
        _common.toPage(_user.isLogin() ? QStringLiteral("account") : QStringLiteral("login"));
    });
    _expireLabel = new QLabel(_upperArea);
    _expireLabel->setObjectName(QStringLiteral("expireLabel"));
    _vipIcon = new ImageView(QStringLiteral(":/assets/images/icon_vip@2x.png"),
                             home_page_::vipIconSize(), _upperArea);
    _expireTime = new ElidedText(_upperArea);
    _expireTime->setObjectName(QStringLiteral("expireTime"));
    auto* expiry = new QHBoxLayout;
    expiry->setSpacing(0);
    expiry->addWidget(_expireLabel);
    expiry->addWidget(_vipIcon);
    // The expiry time takes the spare width of its row, so a long date is elided rather than
    // pushing the VIP icon aside.
    expiry->addWidget(_expireTime, 1);

    _accountLines = new QVBoxLayout;
    _accountLines->addWidget(_accountLine);
    _accountLines->addLayout(expiry);

    // The pill starts without text; retranslate gives it its label.
    _renewal = new FilledButton(QString(), looks::premium(home_page_::kRenewalButton), _upperArea);
    _renewal->setObjectName(QStringLiteral("renewalButton"));
    connect(_renewal, &QAbstractButton::clicked, this, [this] { _user.toRecharge(); });

    return home_page_::linesThenEnd(_accountLines, _renewal);
}

QBoxLayout* HomePage::buildServerRow() {
    _serverLabel = new ElidedText(_upperArea);
    _serverLabel->setObjectName(QStringLiteral("currentServerLabel"));
    _serverPlace = new ElidedText(_upperArea);
    _serverPlace->setObjectName(QStringLiteral("currentServer"));
    _serverLines = new QVBoxLayout;
    _serverLines->addWidget(_serverLabel);
    _serverLines->addWidget(_serverPlace);

    _traffic = new TrafficDisplay(_upperArea);
    return home_page_::linesThenEnd(_serverLines, _traffic);
}

QWidget* HomePage::buildNodePanel() {
    _panel = new home_page_::NodePanel(this);
    _panel->setObjectName(QStringLiteral("nodePanel"));
    // The model is owned by the page, not by the panel or the list; the view only receives it.
    _model = new NodeListModel(this);
    _list = new NodeListView(_panel);
    _list->setNodeModel(_model);
    connect(_list, &NodeListView::lineTapped, this, &HomePage::tapLine);
    connect(_list, &NodeListView::expandTapped, this, &HomePage::toggleSection);
    auto* column = new QVBoxLayout(_panel);
    column->setSpacing(0);
    column->addWidget(_list);
    return _panel;
}

void HomePage::connectControllers() {
    // The locks of the node list follow the account's level.
    connect(&_user, &UserController::changed, this, &HomePage::scheduleRefresh);
    // Both change signals only schedule a refresh, so several changes in a row can end in one
    // redraw.
    connect(&_nodes, &NodeController::changed, this, &HomePage::scheduleRefresh);
    // A live-speed sample touches the speed view alone.
    connect(&_nodes, &NodeController::trafficChanged, this,
            [this] { _traffic->setSample(_nodes.traffic()); });
}

void HomePage::retranslate() {
    // Only labels that do not depend on controller state are set here; the account line, the
    // expiry time and the place are set in refresh.
    const S text = pageTexts();
    _expireLabel->setText(text.expireTime() + QStringLiteral(": "));
    _renewal->setText(text.renewal());
    _serverLabel->setText(text.currentServer());
    _traffic->setLabels(text.upload(), text.download());
    _list->setAccessibleName(text.serverList());
}

void HomePage::applyScale() {
    const int inset = Scale::px(home_page_::kInset);
    // Every pixel value is recomputed from design units here, so a scale change resizes the whole
    // page.
    _upperColumn->setContentsMargins(inset, inset, inset, inset);
    _upperArea->setFixedHeight(Scale::px(kUpperHeight));
    _upperArea->updateGeometry();
    _accountLine->setStyle(MyTextStyle::medium(colors::kTextSecondary, Scale::u(type::kHeading)));
    const MyTextStyle text = MyTextStyle::regular(colors::kText, Scale::u(type::kBody));
    text.applyTo(_expireLabel);
    _expireTime->setStyle(text);
    _serverLabel->setStyle(text);
    _serverPlace->setStyle(text);
    _vipIcon->setFixedSize(home_page_::vipIconSize());
    _accountLines->setSpacing(Scale::px(home_page_::kLineGap));
    _serverLines->setSpacing(Scale::px(home_page_::kServerGap));
    _renewal->setLook(looks::premium(home_page_::kRenewalButton));
    // The top margin equals the hairline's height so that the list starts below the line painted
    // by NodePanel. The list's corner radius matches the panel's.
    _panel->layout()->setContentsMargins(0, Scale::px(home_page_::kPanelHairline), 0, 0);
    _list->setTopCornerRadius(Scale::u(home_page_::kPanelRadius));
    update();
}

// The locks of the node list follow the account's level, so both parts are drawn again.
void HomePage::refresh() {
    refreshUser();
    refreshNodes();
}

void HomePage::refreshUser() {
    const S text = pageTexts();
    const bool signedIn = _user.isLogin();
    // When signed in with no e-mail stored, the line reads the label, ": " and nothing more.
    _accountLine->setText(signedIn ? text.email() + QStringLiteral(": ") +
                                         _user.userData().email.value_or(QString())
                                   : text.signInSignUp());
    _accountLine->setTappable(!signedIn);
    _expireTime->setText(_user.userData().getExpireTime());
}

void HomePage::refreshNodes() {
    _connect->setStatus(_nodes.vpnStatus());
    _serverPlace->setText(currentPlace());
    _traffic->setSample(_nodes.traffic());
    // The list marks what the current server line names: while a connection is up, the node it
    // runs, which a new list may no longer hold.
    const S texts = pageTexts();
    // The lock level is read from GlobalData's user data, not from `_user`.
    _model->refresh(_nodes.sectionList(), _nodes.currentNode(),
                    GlobalData::appData().userData.level,
                    {.autoSelect = texts.autoSelect(), .locked = texts.lockedUpgradeToUseThisServer()});
}

QString HomePage::currentPlace() const {
    const S texts = pageTexts();
    // The automatic area shows the "auto select" text. Any other area shows its country name in
    // the app's language, or an empty string when the name cannot be resolved.
    const std::optional<QString>& area = _nodes.currentNode()->area;
    const QString place =
        area == VpnNodeSection::kAutoArea
            ? texts.autoSelect()
            : resolveCountryName(area, _common.locale().languageCode()).value_or(QString());
    if (!_nodes.currentNodeWithdrawn()) {
        return place;
    }
    // The middle dot stands between two parts in every language, as in the free days' offer.
    return place.isEmpty() ? texts.noLongerOffered()
                           : place + QStringLiteral(" \u00B7 ") + texts.noLongerOffered();
}

void HomePage::tapLine(const QModelIndex& index) {
    _nodes.selectVpnNode(_model->nodeAt(index));
}

void HomePage::toggleSection(int section) {
    // The section list is copied, changed and written back whole. The controller's setter is what
    // signals the change, and the signal redraws the list. `at` throws std::out_of_range for a
    // section the list does not have.
    std::vector<VpnNodeSection> sections = _nodes.sectionList();
    sections.at(section).expand = !sections.at(section).expand;
    _nodes.setSectionList(std::move(sections));
}

void HomePage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(colors::kHomeGround));
    // The backdrop covers the upper area, keeping its proportions.
    const QRectF area = _upperArea->geometry();
    const QSizeF natural = _backdrop.naturalSize();
    // An empty size would mean dividing by zero below, so the backdrop is skipped instead.
    if (natural.isEmpty() || area.isEmpty()) {
        return;
    }
    // The larger of the two ratios makes the picture cover both dimensions. For example, a 400 x
    // 300 picture over an 800 x 380 area gives ratios 2 and about 1.27, so the scale is 2 and the
    // picture is shown at 800 x 600. It is centred across and aligned to the top, and the clip
    // cuts off the bottom 220.
    const double cover = std::max(area.width() / natural.width(), area.height() / natural.height());
    const QSizeF shown = natural * cover;
    painter.setClipRect(area);
    _backdrop.paint(painter,
                    QRectF(QPointF(area.center().x() - shown.width() / 2, area.top()), shown));
}

}  // namespace tolvex
