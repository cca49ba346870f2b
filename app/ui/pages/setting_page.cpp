/*
 * Declares the settings tab's routes and builds the settings list page. SettingNavigator maps each
 * route to a factory that makes its page from controllers found in the service registry.
 * SettingPage stacks section headers and rows, each followed by a divider, inside a scroll area; a
 * row's callback changes a CommonController setting, calls the UserController, opens the helper
 * installer, or emits openRequested with one of the navigator's routes. retranslate() sets every
 * text and rebuilds the protocol entries that refresh() uses to name the chosen protocol, and
 * refresh() runs again whenever the common or node controller changes. The helper status and the
 * proxy port each follow a flow of their own.
 */
#include "ui/pages/setting_page.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "channel/mac_helper_client.h"
#include "common/global_data.h"
#include "common/toast.h"
#include "controller/common_controller.h"
#include "controller/helper_installer.h"
#include "controller/node_controller.h"
#include "controller/proxy_port.h"
#include "controller/user_controller.h"
#include "di/service_registry.h"
#include "generated/l10n.h"
#include "model/json_fields.h"
#include "ui/pages/add_rule_page.h"
#include "ui/pages/add_website_page.h"
#include "ui/pages/bypasser_page.h"
#include "ui/pages/language_page.h"
#include "ui/pages/protocol_page.h"
#include "ui/pages/setting_sub_page.h"
#include "ui/style/button_looks.h"
#include "ui/style/colors.h"
#include "ui/style/metrics.h"
#include "ui/style/scale.h"
#include "ui/style/text_style.h"
#include "ui/style/type_scale.h"
#include "ui/widget/filled_button.h"
#include "ui/widget/image_view.h"
#include "ui/widget/leading_label.h"
#include "ui/widget/scroll_area_focus.h"
#include "ui/widgets/setting_item.h"
#include "ui/widgets/setting_section.h"
#include "ui/widgets/page_parts.h"

namespace tolvex {
namespace setting_page_ {
namespace {

// Wide height, heading-size text, normal weight: looks::premium turns this into the button's look
// in both the build and the scale callback.
constexpr ButtonSize kCheckUpdateButton{
    .height = metrics::kWideHeight, .textSize = type::kHeading, .weight = QFont::Normal};

QLabel* centredText(QWidget* parent, const QString& objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Plain text, so the product name and version are never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace
}  // namespace setting_page_

// --- the navigator ----------------------------------------------------------------------------

SettingNavigator::SettingNavigator(QWidget* parent)
    : TabNavigator(QStringLiteral("settingNavigator"), parent) {
    // The table is set at construction, so every route exists before the first page is pushed.
    setRoutes(routeTable());
}

RouteStack::RouteTable SettingNavigator::routeTable() {
    return {
        {QStringLiteral("/"), followed([](const QVariantMap&) {
             // Controllers are looked up each time the factory runs, not when the navigator is
             // built.
             ServiceRegistry& registry = ServiceRegistry::instance();
             return new SettingPage(registry.require<UserController>(),
                                    registry.require<CommonController>(),
                                    registry.require<NodeController>());
         })},
        {QStringLiteral("/language"), followed([](const QVariantMap&) {
             return new LanguagePage(ServiceRegistry::instance().require<CommonController>());
         })},
        {QStringLiteral("/protocol"), followed([](const QVariantMap&) {
             return new ProtocolPage(ServiceRegistry::instance().require<NodeController>());
         })},
        {QStringLiteral("/bypasser"), followed([](const QVariantMap&) {
             return new BypasserPage(ServiceRegistry::instance().require<NodeController>());
         })},
        {QStringLiteral("/addRule"),
         followed([](const QVariantMap& arguments) { return new AddRulePage(arguments); })},
        {QStringLiteral("/addWebsite"),
         followed([](const QVariantMap& arguments) { return new AddWebsitePage(arguments); })},
    };
}

// --- the list ---------------------------------------------------------------------------------

SettingPage::SettingPage(UserController& user, CommonController& common, NodeController& nodes,
                         QWidget* parent)
    : Page(parent),
      _user(user),
      _common(common),
      _nodes(nodes),
      _installer(new HelperInstaller(this)) {
    setObjectName(QStringLiteral("settingPage"));
    giveOpaqueGround(this);
    // The content has no parent until the scroll area takes it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingList"));
    auto* list = new QVBoxLayout(content);
    list->setSpacing(0);
    // The build calls run in on-screen order: support and language, general switches, advanced
    // rows, then the about block.
    _buildSupportAndLanguage(list);
    _buildGeneral(list);
    _buildAdvanced(list);
    list->addWidget(_buildAboutSection());
    // Beside the list's rows, within the tab.
    followScale(content, [list] {
        const int margin = Scale::px(metrics::kPageMargin);
        list->setContentsMargins(margin, 0, margin, 0);
    });

    auto* scroll = new QScrollArea(this);
    scroll->setWidget(content);
    followKeyboardFocus(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll);

    // Any change in either controller redraws the switches and the protocol row.
    connect(&_common, &CommonController::changed, this, &SettingPage::refresh);
    connect(&_nodes, &NodeController::changed, this, &SettingPage::refresh);
    // Once the installer finishes, the helper is asked again whether it is available.
    connect(_installer, &HelperInstaller::finished, this, &SettingPage::_refreshHelperStatus);
    // _proxyPort exists only after _buildAdvanced, so these connections must come after the build
    // calls.
    connect(_proxyPort, &SettingInputItem::focusChanged, this,
            &SettingPage::_onProxyPortFocusChange);
    connect(_proxyPort->input(), &QLineEdit::returnPressed, this, &SettingPage::_commitProxyPort);
    // The field starts with the stored port.
    _proxyPort->input()->setText(_nodes.proxyPort());
    // First question to the helper; until its answer arrives, the row shows the missing status.
    _refreshHelperStatus();
}

// Section headers go through here too, so every header and row gets a divider below it.
void SettingPage::_addRow(QVBoxLayout* list, QWidget* row) {
    list->addWidget(row);
    list->addWidget(new SettingDivider);
}

void SettingPage::_buildSupportAndLanguage(QVBoxLayout* list) {
    _supportSection = new SettingSection;
    _addRow(list, _supportSection);
    _support = new SettingItem([this] { _user.toSupport(); });
    _support->setObjectName(QStringLiteral("getSupport"));
    _addRow(list, _support);
    _languageSection = new SettingSection;
    _addRow(list, _languageSection);
    _language =
        new SettingItem([this] { emit openRequested(QStringLiteral("/language"), {}); });
    _language->setObjectName(QStringLiteral("language"));
    _addRow(list, _language);
}

void SettingPage::_buildGeneral(QVBoxLayout* list) {
    _generalSection = new SettingSection;
    _addRow(list, _generalSection);
    // Each toggle flips the value stored in the common controller, not the switch's drawn state,
    // so the switch only changes when refresh() reads the new value back.
    _autoConnect =
        new SettingToggleItem([this] { _common.setAutoConnect(!_common.autoConnect()); });
    _autoConnect->setObjectName(QStringLiteral("autoConnect"));
    _addRow(list, _autoConnect);
    _startUp = new SettingToggleItem([this] { _common.setStartUp(!_common.startUp()); });
    _startUp->setObjectName(QStringLiteral("runOnSystemStartup"));
    _addRow(list, _startUp);
    _background = new SettingToggleItem([this] { _common.setBackground(!_common.background()); });
    _background->setObjectName(QStringLiteral("startInBackground"));
    _addRow(list, _background);
}

void SettingPage::_buildAdvanced(QVBoxLayout* list) {
    _advancedSection = new SettingSection;
    _addRow(list, _advancedSection);
    _systemServiceSection = new SettingSection;
    _addRow(list, _systemServiceSection);
    // The service row sits between the system-service header and the proxy port.
    _addRow(list, _buildMacServiceItem());
    _proxyPort = new SettingInputItem;
    _proxyPort->setObjectName(QStringLiteral("proxyPort"));
    _proxyPort->input()->setObjectName(QStringLiteral("proxyPortInput"));
    _addRow(list, _proxyPort);
    _protocol = new SettingDetailItem(
        [this] { emit openRequested(QStringLiteral("/protocol"), {}); });
    _protocol->setObjectName(QStringLiteral("protocol"));
    _addRow(list, _protocol);
    _bypasser = new SettingDetailItem(
        [this] { emit openRequested(QStringLiteral("/bypasser"), {}); });
    _bypasser->setObjectName(QStringLiteral("bypasser"));
    _addRow(list, _bypasser);
}

QWidget* SettingPage::_buildMacServiceItem() {
    // The row's action opens the installer; its finished signal triggers a new status question.
    _service = new SystemServiceItem([this] { _installer->open(); });
    _service->setObjectName(QStringLiteral("privilegedService"));
    return _service;
}

QWidget* SettingPage::_buildAboutSection() {
    auto* about = new QWidget;
    about->setObjectName(QStringLiteral("about"));
    auto* column = new QVBoxLayout(about);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _aboutUs = new LeadingLabel(about);
    _aboutUs->setObjectName(QStringLiteral("aboutUs"));
    // Created with a zero size; the scale callback sets the real one.
    auto* icon = new ImageView(QStringLiteral(":/assets/images/app_icon.png"), QSize(0, 0), about);
    auto* name = setting_page_::centredText(about, QStringLiteral("productName"));
    // The product name is fixed and is not translated.
    name->setText(QStringLiteral("Tolvex"));
    _version = setting_page_::centredText(about, QStringLiteral("version"));
    _checkUpdate = new FilledButton({}, looks::premium(setting_page_::kCheckUpdateButton), about);
    _checkUpdate->setObjectName(QStringLiteral("checkUpdate"));
    connect(_checkUpdate, &QAbstractButton::clicked, this, [this] { _user.checkUpdate(true); });

    // Each line below a gap of its own, in design units.
    const std::vector<std::pair<double, QWidget*>> lines{
        {100, _aboutUs}, {30, icon}, {30, name}, {30, _version}, {30, _checkUpdate}, {80, nullptr}};
    std::vector<std::pair<QSpacerItem*, double>> gaps;
    for (const auto& [gap, widget] : lines) {
        // Each spacer starts at zero height; the scale callback gives it its height.
        auto* space = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        column->addSpacerItem(space);
        gaps.emplace_back(space, gap);
        if (widget != nullptr) {
            // The "about us" label keeps the full width; every other line is centred.
            column->addWidget(widget, 0, widget == _aboutUs ? Qt::Alignment() : Qt::AlignHCenter);
        }
    }
    // The spacers are captured by value as pointers, so the callback resizes the same items held
    // by the layout.
    followScale(about, [this, icon, name, column, gaps] {
        for (const auto& [space, gap] : gaps) {
            space->changeSize(0, Scale::px(gap), QSizePolicy::Minimum, QSizePolicy::Fixed);
        }
        _aboutUs->setFixedHeight(Scale::px(metrics::kRowHeight));
        MyTextStyle::medium(colors::kText, Scale::u(type::kBody)).applyTo(_aboutUs);
        icon->setFixedSize(Scale::px(176), Scale::px(176));
        MyTextStyle::semiBold(colors::kText, Scale::u(type::kDisplay)).applyTo(name);
        MyTextStyle::semiBold(colors::kVersionText, Scale::u(type::kBody)).applyTo(_version);
        _checkUpdate->setLook(looks::premium(setting_page_::kCheckUpdateButton));
        _checkUpdate->setFixedWidth(Scale::px(448));
        // Resizing spacer items does not by itself relayout, so the layout is invalidated to pick
        // up the new gaps.
        column->invalidate();
    });
    return about;
}

// --- texts and state --------------------------------------------------------------------------

void SettingPage::retranslate() {
    const S s = pageTexts();
    _supportSection->setText(s.support());
    _support->setTitle(s.getSupport());
    _languageSection->setText(s.language());
    _language->setTitle(s.language());
    _generalSection->setText(s.general());
    _autoConnect->setTitle(s.autoConnect());
    _startUp->setTitle(s.runOnSystemStartup());
    _background->setTitle(s.startInBackground());
    _advancedSection->setText(s.advanced());
    _systemServiceSection->setText(s.systemService());
    _service->setTitle(s.privilegedService());
    _proxyPort->setTitle(s.proxyPort());
    _proxyPort->setDescription(s.otherDevicesConnectToTheCurrentDevicesProxyPort());
    _proxyPort->setHint(s.enterProxyPort());
    _protocol->setTitle(s.protocol());
    _protocol->setDescription(s.autoProtocolContinuouslyChoosesTheFastestAndMostStableOption());
    // _refreshProtocol matches the stored choice against these entries, so the row's title
    // switches language only when refresh() runs after this.
    _protocols = ProtocolPage::entries(s);
    _bypasser->setTitle(s.bypasser());
    _bypasser->setDescription(s.selectWhichAppsWillGoThroughTheVpnConnection());
    _aboutUs->setText(s.aboutUs());
    _checkUpdate->setText(s.checkUpdate());
    const UserDevice& device = GlobalData::appData().userDevice;
    // Example: name "2.1" and code 15 give "V 2.1.15"; a missing name or code leaves its part
    // empty, while the dot stays.
    _version->setText(
        QStringLiteral("V ") + device.appVersionName.value_or(QString()) + u'.' +
        (device.appVersionCode ? QString::number(*device.appVersionCode) : QString()));
    // The status and action texts depend on the language, so the service row is redrawn here.
    _refreshServiceRow();
}

void SettingPage::refresh() {
    _refreshSwitches();
    _refreshProtocol();
}

void SettingPage::_refreshSwitches() {
    _autoConnect->setValue(_common.autoConnect());
    _startUp->setValue(_common.startUp());
    _background->setValue(_common.background());
}

void SettingPage::_refreshProtocol() {
    // The stored choice keeps its title in the language it was chosen in (the first start
    // stores "Auto"): the row names the chosen type in today's.
    const qint64 chosen = NodeController::protocolTypeOf(_nodes.protocol());
    std::optional<QString> title;
    // The loop keeps the last entry whose type matches; with no match the title stays empty and
    // setValue gets nullopt. Example: a UDP choice stored under an older language's title finds
    // today's UDP entry by type and shows that entry's title.
    for (const Json& entry : _protocols) {
        if (NodeController::protocolTypeOf(entry) == chosen) {
            title = json::fromUtf8(entry.at("title").get<std::string>());
        }
    }
    _protocol->setValue(title);
}

void SettingPage::_refreshServiceRow() {
    const S s = pageTexts();
    // A pending answer (nullopt) counts as missing.
    const bool normal = _helperAvailable.value_or(false);
    _service->setStatus(normal ? s.serviceNormal() : s.serviceMissing());
    _service->setAction(normal ? s.reinstall() : s.repair());
}

void SettingPage::_refreshHelperStatus() {
    _helperAvailable.reset();
    // Each question is numbered, and the answer is tagged with its number.
    const quint64 question = ++_helperQuestion;
    _refreshServiceRow();
    QCoro::connect(MacHelperClient::isAvailable(), this, [this, question](bool available) {
        // An older question that ends late must not overwrite a newer one.
        if (question == _helperQuestion) {
            _helperAvailable = available;
            _refreshServiceRow();
        }
    });
}

void SettingPage::_onProxyPortFocusChange(bool hasFocus) {
    // Only losing the focus commits; gaining it does nothing.
    if (!hasFocus) {
        _commitProxyPort();
    }
}

void SettingPage::_commitProxyPort() {
    QLineEdit* input = _proxyPort->input();
    // Blanks around the number come with a paste; the port is stored and shown without them.
    const QString port = input->text().trimmed();
    // On success the trimmed text is both stored and written back, so "  8080 " becomes "8080" in
    // the field as well.
    if (isProxyPortText(port)) {
        _nodes.setProxyPort(port);
        input->setText(port);
    } else {
        // On failure a toast explains it and the stored port comes back, so the field never keeps
        // a port that was not stored.
        Toast::show(pageTexts().invalidPortNumberpleaseCheck());
        input->setText(_nodes.proxyPort());
    }
}

}  // namespace tolvex
