/*
 * Gives the account tab its routes and shows the signed-in account with the buttons that lead away
 * from it. AccountNavigator builds each page from its route name and passes the shared
 * UserController to the account and device pages. When the change-password page is confirmed,
 * recoverWith mails a code under a loading toast and, if that page is still on top, swaps it for
 * the recovery page. AccountPage builds its widgets once: retranslate fills the fixed texts,
 * refresh fills the account's values on each controller change, and applyScale turns design units
 * into pixels.
 */
#include "ui/pages/account_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/async.h"
#include "common/toast.h"
#include "controller/ui_shell.h"
#include "controller/user_controller.h"
#include "generated/l10n.h"
#include "ui/dialog/alert.h"
#include "ui/nav/route_stack.h"
#include "ui/pages/change_pwd_page.h"
#include "ui/pages/device_page.h"
#include "ui/pages/forgot_page.h"
#include "ui/pages/setting_sub_page.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/type_scale.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/image_view.h"
#include "ui/widget/scroll_area_focus.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace account_page_ {
namespace {

const QString kVipIcon = QStringLiteral(":/assets/images/icon_vip@2x.png");

// Design units.
constexpr double kPadding = 32;
// Spacing between the two sections of the column, between the rows inside each section and between
// the cells of the button grid.
constexpr double kRowGap = 10;
constexpr double kVipIconSize = 28;
// Used when the upgrade button is made and again in applyScale, so its look is rebuilt on each
// scale change.
constexpr ButtonSize kUpgradeButton{.height = 64, .textSize = type::kBody};
constexpr ButtonSize kActionButton{.height = metrics::kCompactHeight, .textSize = type::kCaption};

// The code's mail with a loading toast, which closes however it ends (also when the page that
// asked has gone meanwhile): the page changes only once the code is on its way.
QCoro::Task<bool> mailCodeWhileLoading(QString email) {
    UiShell::instance().showLoadingToast();
    const bool sent = co_await ForgotPage::mailCode(std::move(email));
    UiShell::instance().closeLoadingToasts();
    co_return sent;
}

}  // namespace
}  // namespace account_page_

// Unlike the other routes, "/changePwd" is built by buildChangePwdPage, which applies follow to
// the page itself before connecting its confirmed signal.
AccountNavigator::AccountNavigator(UserController& user, QWidget* parent)
    : TabNavigator(QStringLiteral("accountNavigator"), parent), _user(user) {
    setRoutes({
        {QStringLiteral("/"),
         followed([this](const QVariantMap&) { return new AccountPage(_user); })},
        {QStringLiteral("/changePwd"), [this](const QVariantMap&) { return buildChangePwdPage(); }},
        {QStringLiteral("/deviceManage"),
         followed([this](const QVariantMap&) { return new DevicePage(_user); })},
        {QStringLiteral("/forgot"), followed([](const QVariantMap&) { return new ForgotPage; })},
    });
}

// The lambda captures the page so recoverWith later knows which widget must still be on top; with
// this as context the connection ends with the navigator.
QWidget* AccountNavigator::buildChangePwdPage() {
    auto* page = follow(new ChangePwdPage);
    connect(page, &ChangePwdPage::confirmed, this,
            [this, page](const QString& password) { recoverWith(page, password); });
    return page;
}

void AccountNavigator::recoverWith(QWidget* page, const QString& password) {
    // A missing address becomes an empty string, so an absent and an empty address both end at the
    // toast and no mail is tried.
    const QString email = _user.userData().email.value_or(QString());
    if (email.isEmpty()) {
        Toast::show(pageTexts().thisAccountHasNoEmailAddress());
        return;
    }
    // email and password are captured by value, so they outlive the caller's references while the
    // mail is pending; with page as context, the continuation isn't called once that page is
    // destroyed.
    QCoro::connect(
        account_page_::mailCodeWhileLoading(email), page, [this, page, email, password](bool sent) {
            // The user may have left the page meanwhile; then the code only waits in the mailbox.
            if (!sent || routes().currentWidget() != page) {
                return;
            }
            // Back from the recovery, or done with it, leads to the account page.
            routes().pop();
            // The cast relies on the "/forgot" route's factory making a ForgotPage.
            auto* recovery = static_cast<ForgotPage*>(routes().push(QStringLiteral("/forgot")));
            recovery->changePasswordOf(email, password);
        });
}

// Both sections sit in one column inside a scroll area; the values come from refresh, the texts
// from retranslate and the sizes from applyScale.
AccountPage::AccountPage(UserController& user, QWidget* parent)
    : Page(parent), _user(user) {
    setObjectName(QStringLiteral("accountPage"));
    giveOpaqueGround(this);
    auto* content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->addWidget(buildAccountSection());
    _column->addWidget(buildDeviceSection());
    _column->addStretch();

    auto* scroll = new QScrollArea(this);
    followKeyboardFocus(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable content takes the viewport's width, so the labels and the button grid span the
    // page.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    // No margins here: the padding is set on _column in applyScale, so it scrolls along with the
    // content.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(&_user, &UserController::changed, this, &AccountPage::refresh);
}

QWidget* AccountPage::buildAccountSection() {
    auto* section = new QWidget;
    _accountHeading = leadingLabel(QStringLiteral("accountHeading"), section);
    // Made with a zero size; applyScale gives it its square size from kVipIconSize.
    _vipIcon = new ImageView(account_page_::kVipIcon, QSize(0, 0), section);
    _vipIcon->setObjectName(QStringLiteral("accountVipIcon"));
    _plan = leadingLabel(QStringLiteral("accountPlan"), section);
    _number = leadingLabel(QStringLiteral("accountNumber"), section);
    _email = leadingLabel(QStringLiteral("accountEmail"), section);
    _expiry = leadingLabel(QStringLiteral("accountExpiry"), section);
    _upgrade = new FilledButton({}, looks::premium(account_page_::kUpgradeButton), section);
    _upgrade->setObjectName(QStringLiteral("accountUpgrade"));
    connect(_upgrade, &QAbstractButton::clicked, this, [this] { _user.toRecharge(); });

    auto* plan = new QHBoxLayout;
    plan->addWidget(_vipIcon);
    // Stretch factor 1 gives the plan text the remaining width while the icon keeps its fixed
    // size.
    plan->addWidget(_plan, 1);
    _accountRows = new QVBoxLayout(section);
    _accountRows->setContentsMargins(0, 0, 0, 0);
    _accountRows->addWidget(_accountHeading);
    _accountRows->addLayout(plan);
    _accountRows->addWidget(_number);
    _accountRows->addWidget(_email);
    _accountRows->addWidget(_expiry);
    _accountRows->addWidget(_upgrade);
    return section;
}

QWidget* AccountPage::buildDeviceSection() {
    auto* section = new QWidget;
    _divider = lineWidget(QStringLiteral("accountDivider"), section);
    _divider->setFixedHeight(1);
    _deviceHeading = leadingLabel(QStringLiteral("deviceHeading"), section);
    _deviceCount = leadingLabel(QStringLiteral("deviceCount"), section);
    _deviceNote = leadingLabel(QStringLiteral("deviceNote"), section);
    // The note is the only device label set to wrap, so a long translation breaks into lines
    // instead of widening the page.
    _deviceNote->setWordWrap(true);

    // Builds the four action buttons alike except for the text colour; applyScale repeats the same
    // size and colour for each button, so a change here must be made there too.
    const auto button = [section](const QString& name, QRgb text) {
        auto* b = new FilledButton({}, looks::quiet(account_page_::kActionButton, text), section);
        b->setObjectName(name);
        return b;
    };
    _deviceManage = button(QStringLiteral("accountDeviceManage"), colors::kText);
    _changePassword = button(QStringLiteral("accountChangePassword"), colors::kText);
    _deleteAccount = button(QStringLiteral("accountDelete"), colors::kDanger);
    _exitLogin = button(QStringLiteral("accountExitLogin"), colors::kText);
    // These route names must match the keys registered in AccountNavigator's constructor.
    connect(_deviceManage, &QAbstractButton::clicked, this,
            [this] { emit openRequested(QStringLiteral("/deviceManage"), {}); });
    connect(_changePassword, &QAbstractButton::clicked, this,
            [this] { emit openRequested(QStringLiteral("/changePwd"), {}); });
    connect(_deleteAccount, &QAbstractButton::clicked, this, &AccountPage::confirmDeletion);
    connect(_exitLogin, &QAbstractButton::clicked, this, &AccountPage::confirmSignOut);

    // Row 0 holds the two navigation buttons and row 1 holds deletion and sign-out; the grid's
    // spacing comes from applyScale, along with the spacing of the rows.
    _buttons = new QGridLayout;
    _buttons->addWidget(_deviceManage, 0, 0);
    _buttons->addWidget(_changePassword, 0, 1);
    _buttons->addWidget(_deleteAccount, 1, 0);
    _buttons->addWidget(_exitLogin, 1, 1);
    _deviceRows = new QVBoxLayout(section);
    _deviceRows->setContentsMargins(0, 0, 0, 0);
    _deviceRows->addWidget(_divider);
    _deviceRows->addWidget(_deviceHeading);
    _deviceRows->addWidget(_deviceCount);
    _deviceRows->addWidget(_deviceNote);
    _deviceRows->addLayout(_buttons);
    return section;
}

// Sets only the texts that don't depend on the account; the labelled values also use pageTexts,
// but they change language only when refresh runs again.
void AccountPage::retranslate() {
    const S texts = pageTexts();
    _accountHeading->setText(texts.accountInformation());
    _upgrade->setText(texts.upgradeVip());
    _deviceHeading->setText(texts.device());
    _deviceNote->setText(texts.multipleDeviceOnlineSimultaneously());
    _deviceManage->setText(texts.deviceManage());
    _changePassword->setText(texts.changePassword());
    _deleteAccount->setText(texts.deleteAccount());
    _exitLogin->setText(texts.exitLogin());
}

void AccountPage::refresh() {
    const S texts = pageTexts();
    const UserController& user = _user;
    const UserData& account = user.userData();
    // Any level of zero or below counts as free: level 0 shows the free text in the secondary
    // colour, and level 2 shows the premium text in the accent colour.
    const bool free = account.level <= 0;
    _plan->setText(free ? texts.freeAccount() : texts.premiumAccount());
    // The plan's style depends on the level, so it is applied here and not in applyScale.
    MyTextStyle::regular(free ? colors::kTextSecondary : colors::kAccent, Scale::u(type::kCaption))
        .applyTo(_plan);
    _number->setText(
        labelledValue(this, QStringLiteral("ID"), QString::number(account.userNumber.value_or(0))));
    _email->setText(labelledValue(this, texts.email(), account.email.value_or(QString())));
    _expiry->setText(labelledValue(this, texts.expireTime(), account.getExpireTime()));
    _deviceCount->setText(
        labelledValue(this, texts.totalDevice(), QString::number(user.userSession().list.size())));
}

// Converts every design size to pixels again, so it must reach each widget whose size or font was
// set in units; the plan label is styled in refresh instead.
void AccountPage::applyScale() {
    const int padding = Scale::px(account_page_::kPadding);
    const int gap = Scale::px(account_page_::kRowGap);
    _column->setContentsMargins(padding, padding, padding, padding);
    _column->setSpacing(gap);
    // The casts give the initializer list one element type, since the three layouts are of
    // different classes.
    for (QLayout* rows : {static_cast<QLayout*>(_accountRows), static_cast<QLayout*>(_deviceRows),
                          static_cast<QLayout*>(_buttons)}) {
        rows->setSpacing(gap);
    }
    const auto heading = MyTextStyle::medium(colors::kText, Scale::u(type::kSubheading));
    heading.applyTo(_accountHeading);
    heading.applyTo(_deviceHeading);
    const auto text = MyTextStyle::regular(colors::kText, Scale::u(type::kCaption));
    for (QLabel* label : {_number, _expiry, _deviceCount, _deviceNote}) {
        text.applyTo(label);
    }
    MyTextStyle::regular(colors::kTextSecondary, Scale::u(type::kCaption)).applyTo(_email);
    const int icon = Scale::px(account_page_::kVipIconSize);
    _vipIcon->setFixedSize(icon, icon);
    _upgrade->setLook(looks::premium(account_page_::kUpgradeButton));
    _deviceManage->setLook(looks::quiet(account_page_::kActionButton, colors::kText));
    _changePassword->setLook(looks::quiet(account_page_::kActionButton, colors::kText));
    _deleteAccount->setLook(looks::quiet(account_page_::kActionButton, colors::kDanger));
    _exitLogin->setLook(looks::quiet(account_page_::kActionButton, colors::kText));
}

// The deletion runs only if the alert is accepted; the callback captures the controller, not the
// page, and hands the task to startDetached with a text naming it.
void AccountPage::confirmDeletion() {
    const S texts = pageTexts();
    confirmThen(
        this, okCancelAlert(texts.tips(), texts.areYouSureYouWantToDeleteYourAccount()),
        [user = &_user] {
            startDetached(user->loginDelete(), QStringLiteral("loginDelete failed"));
        });
}

void AccountPage::confirmSignOut() {
    confirmThen(this, okCancelAlert(pageTexts().areYouSureYouWantToExitOut(), QString()),
                [user = &_user] { startDetached(user->logout(), QStringLiteral("logout failed")); });
}

}  // namespace tolvex
