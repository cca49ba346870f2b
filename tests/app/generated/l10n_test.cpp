/*
 * Tests the generated text getters against the message catalogue. It covers the English fallback
 * before any load, the key each getter reads, how a load resolves a locale to a filed table, how
 * repeated loads behave, which localization scope supplies an accessor, the engine hooks, and the
 * delegate's language list. kGetters pairs each getter with its key. englishTextOf looks up the
 * expected English text for a key. MarkerTable files a fake "xx" language whose texts echo their
 * keys and makes it the language in use, so it must stay alive while texts are read through it.
 */
#include "generated/l10n.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/generated/english_texts.h"
#include "app/generated/fresh_catalogue.h"
#include "common/localized_texts.h"
#include "generated/intl/message_catalogue.h"
#include "generated/intl/messages_all.h"
#include "generated/localization_scope.h"

namespace tolvex {
namespace {

using intl::MessageCatalogue;
using intl::MessageEntry;
using intl::MessageLookup;

// Adds nothing to test::FreshCatalogue; every test starts from the catalogue state that fixture
// sets up, which the tests expect to have the default locale "en_US".
class TextAccessorTest : public test::FreshCatalogue {};

// One row of kGetters: a getter and the catalogue key its result must come from.
struct Getter {
    // Pointer to a const member function taking no arguments, called as (texts.*read)().
    QString (S::*read)() const;
    // The key can differ from the getter's name: autoText reads "auto" and orText reads "or".
    const char* key;
};

// Every getter beside the key it must read (the two-value message is tested on its own).
const Getter kGetters[] = {
    {&S::aVerificationCodeHasBeenSentToYourEmail, "aVerificationCodeHasBeenSentToYourEmail"},
    {&S::aboutUs, "aboutUs"},
    {&S::accountInformation, "accountInformation"},
    {&S::activatePremiumVipToEnjoyABetterServiceExperience,
     "activatePremiumVipToEnjoyABetterServiceExperience"},
    {&S::addWebsite, "addWebsite"},
    {&S::advanced, "advanced"},
    {&S::afterYourFriend, "afterYourFriend"},
    {&S::allWebsites, "allWebsites"},
    {&S::appsSelected, "appsSelected"},
    {&S::areYouSureYouWantToDeleteYourAccount, "areYouSureYouWantToDeleteYourAccount"},
    {&S::areYouSureYouWantToExitOut, "areYouSureYouWantToExitOut"},
    {&S::areYouSureYouWantToKickOutThisDevice, "areYouSureYouWantToKickOutThisDevice"},
    {&S::autoText, "auto"},
    {&S::autoConnect, "autoConnect"},
    {&S::autoProtocolContinuouslyChoosesTheFastestAndMostStableOption,
     "autoProtocolContinuouslyChoosesTheFastestAndMostStableOption"},
    {&S::autoSelect, "autoSelect"},
    {&S::back, "back"},
    {&S::backToLogin, "backToLogin"},
    {&S::backgroundService, "backgroundService"},
    {&S::best, "best"},
    {&S::bonusObtained, "bonusObtained"},
    {&S::bypassVpn, "bypassVpn"},
    {&S::bypasser, "bypasser"},
    {&S::cancel, "cancel"},
    {&S::changePassword, "changePassword"},
    {&S::checkUpdate, "checkUpdate"},
    {&S::chooseAnotherProxyPortInSettings, "chooseAnotherProxyPortInSettings"},
    {&S::close, "close"},
    {&S::closeTheProgramThatUsesItThenConnectAgain, "closeTheProgramThatUsesItThenConnectAgain"},
    {&S::collapseMenu, "collapseMenu"},
    {&S::confirm, "confirm"},
    {&S::confirmPassword, "confirmPassword"},
    {&S::congratulationsYouHaveReceivedFreeVipTimeToday,
     "congratulationsYouHaveReceivedFreeVipTimeToday"},
    {&S::connectFail, "connectFail"},
    {&S::connecting, "connecting"},
    {&S::connectionModeProxy, "connectionModeProxy"},
    {&S::connectionModeTun, "connectionModeTun"},
    {&S::continueWithApple, "continueWithApple"},
    {&S::continueWithGoogle, "continueWithGoogle"},
    {&S::copy, "copy"},
    {&S::copyImage, "copyImage"},
    {&S::copySuccessful, "copySuccessful"},
    {&S::currentServer, "currentServer"},
    {&S::currents, "currents"},
    {&S::day, "day"},
    {&S::days, "days"},
    {&S::deleteAccount, "deleteAccount"},
    {&S::deleteItem, "deleteItem"},
    {&S::device, "device"},
    {&S::deviceManage, "deviceManage"},
    {&S::dontHaveAnAccountYetRegisterNow, "dontHaveAnAccountYetRegisterNow"},
    {&S::download, "download"},
    {&S::email, "email"},
    {&S::enterPassword, "enterPassword"},
    {&S::enterProxyPort, "enterProxyPort"},
    {&S::enterVerificationCode, "enterVerificationCode"},
    {&S::enterWebsite, "enterWebsite"},
    {&S::exit, "exit"},
    {&S::exitLogin, "exitLogin"},
    {&S::expandMenu, "expandMenu"},
    {&S::expirationNotification, "expirationNotification"},
    {&S::expireTime, "expireTime"},
    {&S::expired, "expired"},
    {&S::forgotPassword, "forgotPassword"},
    {&S::free, "free"},
    {&S::freeAccount, "freeAccount"},
    {&S::freeVip, "freeVip"},
    {&S::general, "general"},
    {&S::getPremium, "getPremium"},
    {&S::getSupport, "getSupport"},
    {&S::goPremium, "goPremium"},
    {&S::googleSignInFailed, "googleSignInFailed"},
    {&S::googleSignInNotCompleted, "googleSignInNotCompleted"},
    {&S::googleSignInNotSetUp, "googleSignInNotSetUp"},
    {&S::googleSignInUnreachable, "googleSignInUnreachable"},
    {&S::halfyearprice, "halfyearprice"},
    {&S::helperAccessLost, "helperAccessLost"},
    {&S::hiighSpeedServiceIn170LocationEnjoyHighSpeed,
     "hiighSpeedServiceIn170LocationEnjoyHighSpeed"},
    {&S::home, "home"},
    {&S::hour, "hour"},
    {&S::hours, "hours"},
    {&S::ignoreThisVersion, "ignoreThisVersion"},
    {&S::installerNotFound, "installerNotFound"},
    {&S::invalidPortNumberpleaseCheck, "invalidPortNumberpleaseCheck"},
    {&S::invitationCodeMustBeDigits, "invitationCodeMustBeDigits"},
    {&S::itIsAlreadyTheLatestVersion, "itIsAlreadyTheLatestVersion"},
    {&S::kickOut, "kickOut"},
    {&S::language, "language"},
    {&S::learnMore, "learnMore"},
    {&S::localDevice, "localDevice"},
    {&S::localMachine, "localMachine"},
    {&S::lockedUpgradeToUseThisServer, "lockedUpgradeToUseThisServer"},
    {&S::messageCenter, "messageCenter"},
    {&S::minimize, "minimize"},
    {&S::minute, "minute"},
    {&S::minutes, "minutes"},
    {&S::monthprice, "monthprice"},
    {&S::multipleDeviceOnlineSimultaneously, "multipleDeviceOnlineSimultaneously"},
    {&S::myAccount, "myAccount"},
    {&S::myInvitationCode, "myInvitationCode"},
    {&S::myInvitationLink, "myInvitationLink"},
    {&S::newPassword, "newPassword"},
    {&S::newVersionAvailable, "newVersionAvailable"},
    {&S::noChargeBeforeTheTrialPeriodExpiresCancelAnytime,
     "noChargeBeforeTheTrialPeriodExpiresCancelAnytime"},
    {&S::noData, "noData"},
    {&S::noDevicePleaseRefreshAndTryAgain, "noDevicePleaseRefreshAndTryAgain"},
    {&S::noLongerOffered, "noLongerOffered"},
    {&S::ok, "ok"},
    {&S::oldPassword, "oldPassword"},
    {&S::open, "open"},
    {&S::orText, "or"},
    {&S::otherDevicesConnectToTheCurrentDevicesProxyPort,
     "otherDevicesConnectToTheCurrentDevicesProxyPort"},
    {&S::password, "password"},
    {&S::passwordAndConfirmationPasswordDoNotMatch, "passwordAndConfirmationPasswordDoNotMatch"},
    {&S::passwordCanNotEmpty, "passwordCanNotEmpty"},
    {&S::passwordMustBeAtLeast8Characters, "passwordMustBeAtLeast8Characters"},
    {&S::passwordRecoverySuccessful, "passwordRecoverySuccessful"},
    {&S::pleaseEnterTheVerificationCodeFromTheEmail, "pleaseEnterTheVerificationCodeFromTheEmail"},
    {&S::pleaseEnterYourEmailAddress, "pleaseEnterYourEmailAddress"},
    {&S::pleaseFillInTheInformation, "pleaseFillInTheInformation"},
    {&S::pleaseInput, "pleaseInput"},
    {&S::portUsedByAnotherProgram, "portUsedByAnotherProgram"},
    {&S::premium, "premium"},
    {&S::premiumAccount, "premiumAccount"},
    {&S::privacyPolicy, "privacyPolicy"},
    {&S::privilegedService, "privilegedService"},
    {&S::protocol, "protocol"},
    {&S::proxyPort, "proxyPort"},
    {&S::qrCodeForSigningIn, "qrCodeForSigningIn"},
    {&S::qrCodeLogin, "qrCodeLogin"},
    {&S::qrCodeOfYourInvitationLink, "qrCodeOfYourInvitationLink"},
    {&S::quarterprice, "quarterprice"},
    {&S::recommended, "recommended"},
    {&S::referFriendsEarn, "referFriendsEarn"},
    {&S::refresh, "refresh"},
    {&S::reinstall, "reinstall"},
    {&S::renew, "renew"},
    {&S::renewal, "renewal"},
    {&S::repair, "repair"},
    {&S::restorenpurchase, "restorenpurchase"},
    {&S::routeViaVpn, "routeViaVpn"},
    {&S::ruleList, "ruleList"},
    {&S::rulesSelected, "rulesSelected"},
    {&S::runOnSystemStartup, "runOnSystemStartup"},
    {&S::scanQrCodeToLogIn, "scanQrCodeToLogIn"},
    {&S::scanToLogIn, "scanToLogIn"},
    {&S::secondsUntilANewCode, "secondsUntilANewCode"},
    {&S::selectAppsAndSiteThatWillConnectToTheInternet,
     "selectAppsAndSiteThatWillConnectToTheInternet"},
    {&S::selectAppsAndSiteThatWillExclusivelyGoThroughThe,
     "selectAppsAndSiteThatWillExclusivelyGoThroughThe"},
    {&S::selectWhichAppsWillGoThroughTheVpnConnection,
     "selectWhichAppsWillGoThroughTheVpnConnection"},
    {&S::sendCode, "sendCode"},
    {&S::serverList, "serverList"},
    {&S::serverListTooLarge, "serverListTooLarge"},
    {&S::serviceMissing, "serviceMissing"},
    {&S::serviceNormal, "serviceNormal"},
    {&S::settings, "settings"},
    {&S::share, "share"},
    {&S::shareQrcode, "shareQrcode"},
    {&S::show, "show"},
    {&S::showInFolder, "showInFolder"},
    {&S::signIn, "signIn"},
    {&S::signInSignUp, "signInSignUp"},
    {&S::signUp, "signUp"},
    {&S::simpleAndFastmaybeUnstableUnderCertainNetworkConditions,
     "simpleAndFastmaybeUnstableUnderCertainNetworkConditions"},
    {&S::startConnect, "startConnect"},
    {&S::startInBackground, "startInBackground"},
    {&S::stopConnect, "stopConnect"},
    {&S::submit, "submit"},
    {&S::submitSuccessful, "submitSuccessful"},
    {&S::subscription, "subscription"},
    {&S::successfullyReferred, "successfullyReferred"},
    {&S::support, "support"},
    {&S::systemProxyNotRestored, "systemProxyNotRestored"},
    {&S::systemProxyNotSet, "systemProxyNotSet"},
    {&S::systemService, "systemService"},
    {&S::termsOfService, "termsOfService"},
    {&S::theBalanceOfSpeedAndStabilityuniversalForAllNetworks,
     "theBalanceOfSpeedAndStabilityuniversalForAllNetworks"},
    {&S::theRecordAlreadyExists, "theRecordAlreadyExists"},
    {&S::theWebsiteCannotBeEmpty, "theWebsiteCannotBeEmpty"},
    {&S::thisAccountHasNoEmailAddress, "thisAccountHasNoEmailAddress"},
    {&S::tips, "tips"},
    {&S::toConnectToThisNetworkYouNeedToUpgradeTo, "toConnectToThisNetworkYouNeedToUpgradeTo"},
    {&S::tolvexApp, "tolvexApp"},
    {&S::tolvexWillSelectProtocolThatIsMostAppropriateForYour,
     "tolvexWillSelectProtocolThatIsMostAppropriateForYour"},
    {&S::totalDevice, "totalDevice"},
    {&S::tunFallbackNotice, "tunFallbackNotice"},
    {&S::tunStartFailedNotice, "tunStartFailedNotice"},
    {&S::update, "update"},
    {&S::upgradeToThePremium, "upgradeToThePremium"},
    {&S::upgradeVip, "upgradeVip"},
    {&S::upload, "upload"},
    {&S::usernameCanNotEmpty, "usernameCanNotEmpty"},
    {&S::webSignInNotAvailable, "webSignInNotAvailable"},
    {&S::websiteMustBeAHostName, "websiteMustBeAHostName"},
    {&S::websites, "websites"},
    {&S::websitesSelected, "websitesSelected"},
    {&S::weekprice, "weekprice"},
    {&S::yearprice, "yearprice"},
    {&S::yourFriendsInvitationCode, "yourFriendsInvitationCode"},
    {&S::yourVipAccountHasExpired, "yourVipAccountHasExpired"},
};

// Expected English text for a key, found by a linear scan of test::kEnglishTexts.
QString englishTextOf(const char* key) {
    for (const test::EnglishText& row : test::kEnglishTexts) {
        if (std::strcmp(row.key, key) == 0) {
            return QString::fromUtf8(row.text);
        }
    }
    // A non-fatal failure that names the key; the empty string returned below also makes the
    // caller's comparison fail.
    ADD_FAILURE() << "no English text for " << key;
    return {};
}

// A table that answers each key with "<key>" (the two-value message with "<", the first value,
// "|" and the second), leaving out `missingKey`; filed under "xx" and made the language in use.
class MarkerTable {
public:
    // For example, MarkerTable("startConnect") files "<aboutUs>" under "aboutUs" but nothing under
    // "startConnect", so that getter has to fall back to its English text.
    explicit MarkerTable(const char* missingKey) {
        // The reserve keeps _texts from reallocating while rows take c_str() pointers into its
        // strings. A reallocation would move the strings, and with short-string storage it would
        // leave those pointers dangling. The English row count is an upper bound, because at most
        // one string is added per row.
        _texts.reserve(std::size(test::kEnglishTexts));  // the rows point into these strings
        for (const test::EnglishText& row : test::kEnglishTexts) {
            if (std::strcmp(row.key, missingKey) == 0) {
                continue;
            }
            // The two-value message gets two literal parts, "<" and "|", and no stored string.
            // With values 7 and 30 the test expects it to render "<7|30".
            if (std::strcmp(row.key, "first0DaysFreeThen1") == 0) {
                _rows.push_back({row.key, "<", "|"});
                continue;
            }
            _texts.push_back("<" + std::string(row.key) + ">");
            _rows.push_back({row.key, _texts.back().c_str()});
        }
        // The lookup is built only once _rows is complete, which is why _table is an optional
        // filled in here.
        _table.emplace(QStringLiteral("xx"), _rows);
        // Ensures a registry exists before registry() is dereferenced below; elsewhere the tests
        // expect registry() to be null when nothing has been filed.
        MessageCatalogue::installRegistryOnce(
            [] { return std::make_unique<intl::MessageRegistry>(); });
        // The loader returns a pointer into this object, so the MarkerTable must outlive every
        // text read under "xx".
        MessageCatalogue::registry()->addLocale(QStringLiteral("xx"),
                                                [this](const QString&) { return &*_table; });
        // Makes "xx" the language in use; later getter calls read its table instead of English.
        MessageCatalogue::setDefaultLocale(QStringLiteral("xx"));
    }

private:
    // Backing storage for the marker texts that _rows points into.
    std::vector<std::string> _texts;
    // Rows of key and text pointers; the keys point at the static strings in test::kEnglishTexts.
    std::vector<MessageEntry> _rows;
    // The table filed under "xx", built from _rows.
    std::optional<MessageLookup> _table;
};

// With no load, a default-constructed S is expected to answer every key in English.
TEST_F(TextAccessorTest, BeforeAnyLoadEveryGetterAnswersItsEnglishText) {
    // There is one getter per key except first0DaysFreeThen1, which is checked separately. A key
    // added to kEnglishTexts without a kGetters row fails here, although only the counts are
    // compared.
    ASSERT_EQ(std::size(kGetters) + 1, std::size(test::kEnglishTexts)) << "one getter per key";
    EXPECT_EQ(MessageCatalogue::defaultLocale(), u"en_US");
    const S texts;
    for (const Getter& getter : kGetters) {
        EXPECT_EQ((texts.*getter.read)(), englishTextOf(getter.key)) << getter.key;
    }
    // The two-value message is expected to equal the English text when given 3 and "9.99".
    EXPECT_EQ(texts.first0DaysFreeThen1(3, QStringLiteral("9.99")),
              englishTextOf("first0DaysFreeThen1"));
}

// Each getter reads its own key from the table of the language in use, and its English text
// when that table lacks the key.
TEST_F(TextAccessorTest, EachGetterReadsItsOwnKey) {
    // "startConnect" is left out of the table to show the fallback to English when the language in
    // use lacks a key.
    const MarkerTable table("startConnect");
    const S texts;
    for (const Getter& getter : kGetters) {
        // The marker uses the key, not the getter name, so autoText must answer "<auto>".
        const QString expected = std::strcmp(getter.key, "startConnect") == 0
                                     ? QStringLiteral("Start Connect")
                                     : u'<' + QString::fromLatin1(getter.key) + u'>';
        EXPECT_EQ((texts.*getter.read)(), expected) << getter.key;
    }
    // Under the marker table the values are placed between "<" and "|".
    EXPECT_EQ(texts.first0DaysFreeThen1(7, 30), u"<7|30");
}

// The locale resolution of a load: the locale's name, whether the delegate supports it, the
// language whose table is filed, and the texts that answer afterwards.
TEST_F(TextAccessorTest, LoadResolvesTheLocaleToATable) {
    // Covers locale resolution: region case is normalized ("br" becomes "BR"), "in" is renamed
    // "id", and tables are filed under the language alone. Unsupported locales, including script
    // forms, file nothing.
    const struct {
        AppLocale locale;
        bool supported;
        const char* name;
        const char* filedUnder;  // null: nothing is filed
    } cases[] = {
        {AppLocale(QStringLiteral("en")), true, "en", "en"},
        {AppLocale(QStringLiteral("en"), QString()), true, "en", "en"},
        {AppLocale(QStringLiteral("en"), QStringLiteral("US")), true, "en_US", "en"},
        {AppLocale(QStringLiteral("en"), QStringLiteral("GB")), true, "en_GB", "en"},
        {AppLocale(QStringLiteral("pt"), QStringLiteral("BR")), true, "pt_BR", "pt"},
        {AppLocale(QStringLiteral("pt"), QStringLiteral("br")), true, "pt_BR", "pt"},
        {AppLocale(QStringLiteral("pt"), QStringLiteral("PT")), true, "pt_PT", "pt"},
        {AppLocale(QStringLiteral("af"), QStringLiteral("ZA")), true, "af_ZA", "af"},
        {AppLocale(QStringLiteral("fa"), QStringLiteral("IR")), true, "fa_IR", "fa"},
        {AppLocale(QStringLiteral("in"), QStringLiteral("ID")), true, "id_ID", "id"},
        {AppLocale(QStringLiteral("nl")), false, "nl", nullptr},
        {AppLocale(QStringLiteral("zh"), QStringLiteral("CN")), false, "zh_CN", nullptr},
        {AppLocale::withScript(QStringLiteral("zh"), QStringLiteral("Hans"), QStringLiteral("CN")),
         false, "zh_Hans_CN", nullptr},
        {AppLocale::withScript(QStringLiteral("sr"), QStringLiteral("Latn"), QString()), false,
         "sr", nullptr},
    };
    // One delegate serves all cases; only the catalogue is reset between them.
    const AppLocalizationDelegate delegate;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.toString().toStdString());
        // Without this reset, a registry or default locale left by the previous case would leak
        // into the next.
        MessageCatalogue::resetForTesting();
        EXPECT_EQ(delegate.isSupported(c.locale), c.supported);

        // The load sets the default locale to the full normalized name, even though the table is
        // filed under the language only.
        const S texts = delegate.load(c.locale);
        EXPECT_EQ(MessageCatalogue::defaultLocale(), QString::fromLatin1(c.name))
            << "the full name, not the one the table was found under";

        // _findExact may find no generated table for a language; the expected text then falls back
        // to English.
        const MessageLookup* table =
            c.filedUnder ? intl::_findExact(QString::fromLatin1(c.filedUnder)) : nullptr;
        if (c.filedUnder == nullptr) {
            EXPECT_EQ(MessageCatalogue::registry(), nullptr) << "nothing is filed";
        } else {
            ASSERT_NE(MessageCatalogue::registry(), nullptr);
            // Looking up the full name (e.g. "en_US") must yield the table filed under its
            // language ("en").
            EXPECT_EQ(MessageCatalogue::registry()->tableFor(QString::fromLatin1(c.name)), table);
        }
        const QString english = QStringLiteral("Start Connect");
        // The message is read from the table itself, so the check holds whatever the translation
        // is. A missing key would expect an empty string.
        const QString expected =
            table ? table->message(QStringLiteral("startConnect"), {}).value_or(QString())
                  : english;
        EXPECT_EQ(texts.startConnect(), expected);
    }
}

// The sequence is "en", then "fa", then "en" again. The last load sets the default locale, and the
// second "en" load keeps the table pointer first filed.
TEST_F(TextAccessorTest, LaterLoadsFileNothingNewAndTheLastLoadGoverns) {
    S::load(AppLocale(QStringLiteral("en")));
    const MessageLookup* english = MessageCatalogue::registry()->tableFor(QStringLiteral("en"));
    // The filed table is the generated one itself.
    ASSERT_EQ(english, intl::_findExact(QStringLiteral("en")));

    S::load(AppLocale(QStringLiteral("fa")));
    EXPECT_EQ(MessageCatalogue::defaultLocale(), u"fa");
    // "fa" is filed only if a generated "fa" table exists.
    EXPECT_EQ(MessageCatalogue::registry()->contains(QStringLiteral("fa")),
              intl::_findExact(QStringLiteral("fa")) != nullptr);

    S::load(AppLocale(QStringLiteral("en")));
    EXPECT_EQ(MessageCatalogue::defaultLocale(), u"en");
    EXPECT_TRUE(MessageCatalogue::registry()->contains(QStringLiteral("en")));
    EXPECT_EQ(MessageCatalogue::registry()->contains(QStringLiteral("fa")),
              intl::_findExact(QStringLiteral("fa")) != nullptr)
        << "a filed language stays filed";
    // Reloading a filed language does not replace its table.
    EXPECT_EQ(MessageCatalogue::registry()->tableFor(QStringLiteral("en")), english);
    // A fresh S reads the language of the last load.
    EXPECT_EQ(S().startConnect(), u"Start Connect");
}

// S::of throws std::bad_optional_access when no accessor is found: for null, for an object outside
// any scope, and under a scope with no locale set. S::maybeOf gives std::nullopt in the same
// cases.
TEST_F(TextAccessorTest, AccessorComesFromTheNearestScopeThatHoldsOne) {
    EXPECT_THROW(S::of(nullptr), std::bad_optional_access);
    EXPECT_EQ(S::maybeOf(nullptr), std::nullopt);
    QObject outside;
    EXPECT_THROW(S::of(&outside), std::bad_optional_access) << "not below a scope";

    LocalizationScope scope;
    QObject view(&scope);
    EXPECT_THROW(S::of(&view), std::bad_optional_access) << "nothing loaded yet";
    EXPECT_FALSE(S::maybeOf(&scope).has_value());

    // Setting a locale on the scope makes an accessor available to the scope and to its QObject
    // children.
    scope.setLocale(AppLocale(QStringLiteral("en")));
    EXPECT_EQ(S::of(&view).expired(), u"Expired");
    EXPECT_EQ(S::maybeOf(&scope)->tunFallbackNotice(),
              u"TUN unavailable, switched to system proxy mode");

    // A nested scope with no locale hides the outer scope's accessor from its children.
    LocalizationScope inner(&scope);
    QObject innerView(&inner);
    EXPECT_FALSE(S::maybeOf(&innerView).has_value())
        << "the nearest scope answers, not an outer one";
}

// The engine reads its few texts (the expiry of a free account, the TUN fallback notice) through
// the hooks, with the context of the app's root navigation.
TEST_F(TextAccessorTest, EngineReadsTextsThroughTheHooks) {
    // Installs the hooks for the test and clears the lookup and locale provider afterwards so
    // later tests do not see them. Declared first, it is destroyed after the scope and the marker
    // table.
    struct Hooks {
        Hooks() { installLocalizedTextHooks(); }
        ~Hooks() {
            LocalizedTexts::setLookup({});
            LocalizedTexts::setLocaleProvider({});
        }
    } hooks;
    LocalizationScope scope;
    QObject navigator(&scope);
    // Before the scope has a locale, the hook fails the way S::of does.
    EXPECT_THROW(LocalizedTexts::expired(&navigator), std::bad_optional_access);
    // The locale provider reports the catalogue's default locale, still "en_US" here.
    EXPECT_EQ(LocalizedTexts::currentLocale(), u"en_US");

    scope.setLocale(AppLocale(QStringLiteral("en"), QStringLiteral("GB")));
    EXPECT_EQ(LocalizedTexts::expired(&navigator), u"Expired");
    // After the scope loads "en_GB", the provider is expected to report "en" rather than the full
    // name.
    EXPECT_EQ(LocalizedTexts::currentLocale(), u"en");

    const MarkerTable table("tunFallbackNotice");
    // The text follows the catalogue's language in use ("xx"), not the scope's "en_GB".
    EXPECT_EQ(LocalizedTexts::expired(&navigator), u"<expired>");
    // For a key absent from the table in use, the caller's fallback is returned, not the English
    // text.
    EXPECT_EQ(LocalizedTexts::text(&navigator, QStringLiteral("tunFallbackNotice"),
                                   QStringLiteral("as the caller has it")),
              u"as the caller has it");
    EXPECT_EQ(LocalizedTexts::currentLocale(), u"xx");
}

// The list holds sixteen language-only locales with no country code: "en" first, then the rest in
// alphabetical order.
TEST_F(TextAccessorTest, DelegateListsTheSixteenLanguagesAndNeverAsksToReload) {
    QStringList codes;
    for (const AppLocale& locale : AppLocalizationDelegate::supportedLocales()) {
        EXPECT_EQ(locale.countryCode(), std::nullopt);
        codes.append(locale.toString());
    }
    EXPECT_EQ(codes, (QStringList{QStringLiteral("en"), QStringLiteral("af"), QStringLiteral("ar"),
                                  QStringLiteral("de"), QStringLiteral("el"), QStringLiteral("es"),
                                  QStringLiteral("fa"), QStringLiteral("fr"), QStringLiteral("hi"),
                                  QStringLiteral("id"), QStringLiteral("it"), QStringLiteral("ja"),
                                  QStringLiteral("ko"), QStringLiteral("ms"), QStringLiteral("pt"),
                                  QStringLiteral("ru")}));
    const AppLocalizationDelegate delegate;
    // The delegate never asks for a reload, even against a freshly constructed one.
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationDelegate()));
}

}  // namespace
}  // namespace tolvex
