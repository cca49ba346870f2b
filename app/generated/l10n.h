/*
 * Declares the text accessor S, whose getters each pass one fixed key to a shared static lookup,
 * and the delegate that lists the interface languages and loads one. A load files a language's
 * table in the message catalogue and sets the catalogue's default locale. Every getter reads that
 * global state, so every accessor, old or new, answers in the language of the last load. A getter
 * asks the catalogue first, then the English table's row, and gives the key itself when English
 * has no row either.
 */
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariant>

#include "generated/app_locale.h"

namespace tolvex {

// The text accessor: one getter per message key, each answering in the interface language of the
// last load, else with its English text. A getter never fails. All instances behave alike: the
// language is the message catalogue's default locale, not part of the accessor.
class S {
public:
    // Files the table of the locale's language (when it has one) and makes the locale's
    // canonical name the interface language, whatever was found; then hands out a new accessor.
    static S load(const AppLocale& locale);

    // The accessor of the nearest LocalizationScope among `context` and its parents. No scope, or
    // one that has loaded nothing, is a forced read of a missing value: std::bad_optional_access,
    // with no message of its own.
    static S of(const QObject* context);
    // The same lookup; none where `of` fails.
    static std::optional<S> maybeOf(const QObject* context);

    // The interface language's way of writing numbers: its decimal mark, digits and grouping
    // ("12,5" in German, "12.5" in English).
    QLocale numbers() const;

    // The keys "auto" and "or" are C++ keywords: their getters are autoText and orText.
    QString aVerificationCodeHasBeenSentToYourEmail() const {
        // The literal is the key and must match the table keys exactly: text() converts it to a
        // QString for the catalogue and compares it byte by byte, case-sensitively, with the
        // English rows. A miss in both places returns this very string as the shown text.
        return text("aVerificationCodeHasBeenSentToYourEmail");
    }
    // Getters are const but read no member, because text() is static. So a default-constructed S
    // that was never loaded still falls back to the English row whenever the catalogue has no text
    // for the key.
    QString aboutUs() const { return text("aboutUs"); }
    QString accountInformation() const { return text("accountInformation"); }
    QString activatePremiumVipToEnjoyABetterServiceExperience() const {
        return text("activatePremiumVipToEnjoyABetterServiceExperience");
    }
    QString addWebsite() const { return text("addWebsite"); }
    QString advanced() const { return text("advanced"); }
    QString afterYourFriend() const { return text("afterYourFriend"); }
    QString allWebsites() const { return text("allWebsites"); }
    QString appsSelected() const { return text("appsSelected"); }
    QString areYouSureYouWantToDeleteYourAccount() const {
        return text("areYouSureYouWantToDeleteYourAccount");
    }
    QString areYouSureYouWantToExitOut() const { return text("areYouSureYouWantToExitOut"); }
    QString areYouSureYouWantToKickOutThisDevice() const {
        return text("areYouSureYouWantToKickOutThisDevice");
    }
    // Only the string "auto" reaches the tables; renaming the getter leaves the lookup alone,
    // while changing the string breaks it.
    QString autoText() const { return text("auto"); }
    QString autoConnect() const { return text("autoConnect"); }
    // Table keys are read as UTF-8 and getter keys as Latin-1; the two forms agree only for ASCII
    // text, and every key here is plain ASCII letters and digits.
    QString autoProtocolContinuouslyChoosesTheFastestAndMostStableOption() const {
        return text("autoProtocolContinuouslyChoosesTheFastestAndMostStableOption");
    }
    QString autoSelect() const { return text("autoSelect"); }
    QString back() const { return text("back"); }
    QString backToLogin() const { return text("backToLogin"); }
    QString backgroundService() const { return text("backgroundService"); }
    QString best() const { return text("best"); }
    QString bonusObtained() const { return text("bonusObtained"); }
    QString bypassVpn() const { return text("bypassVpn"); }
    QString bypasser() const { return text("bypasser"); }
    // Each call does the whole lookup again, and no text is kept per getter, so a later load shows
    // in the next call without a new accessor.
    QString cancel() const { return text("cancel"); }
    QString changePassword() const { return text("changePassword"); }
    QString checkUpdate() const { return text("checkUpdate"); }
    QString chooseAnotherProxyPortInSettings() const {
        return text("chooseAnotherProxyPortInSettings");
    }
    // Inside S's member functions, an unqualified close, exit, free, open or copy names these
    // getters and hides the C library functions of the same names.
    QString close() const { return text("close"); }
    QString closeTheProgramThatUsesItThenConnectAgain() const {
        return text("closeTheProgramThatUsesItThenConnectAgain");
    }
    QString collapseMenu() const { return text("collapseMenu"); }
    QString confirm() const { return text("confirm"); }
    QString confirmPassword() const { return text("confirmPassword"); }
    QString congratulationsYouHaveReceivedFreeVipTimeToday() const {
        return text("congratulationsYouHaveReceivedFreeVipTimeToday");
    }
    QString connectFail() const { return text("connectFail"); }
    QString connecting() const { return text("connecting"); }
    QString connectionModeProxy() const { return text("connectionModeProxy"); }
    QString connectionModeTun() const { return text("connectionModeTun"); }
    QString continueWithApple() const { return text("continueWithApple"); }
    QString continueWithGoogle() const { return text("continueWithGoogle"); }
    QString copy() const { return text("copy"); }
    QString copyImage() const { return text("copyImage"); }
    QString copySuccessful() const { return text("copySuccessful"); }
    QString currentServer() const { return text("currentServer"); }
    QString currents() const { return text("currents"); }
    // Singular and plural are separate keys, and no getter chooses between them by count; the
    // caller picks day() or days(), as with hour/hours and minute/minutes.
    QString day() const { return text("day"); }
    QString days() const { return text("days"); }
    QString deleteAccount() const { return text("deleteAccount"); }
    QString deleteItem() const { return text("deleteItem"); }
    QString device() const { return text("device"); }
    QString deviceManage() const { return text("deviceManage"); }
    QString dontHaveAnAccountYetRegisterNow() const {
        return text("dontHaveAnAccountYetRegisterNow");
    }
    QString download() const { return text("download"); }
    QString email() const { return text("email"); }
    QString enterPassword() const { return text("enterPassword"); }
    QString enterProxyPort() const { return text("enterProxyPort"); }
    QString enterVerificationCode() const { return text("enterVerificationCode"); }
    QString enterWebsite() const { return text("enterWebsite"); }
    QString exit() const { return text("exit"); }
    QString exitLogin() const { return text("exitLogin"); }
    QString expandMenu() const { return text("expandMenu"); }
    QString expirationNotification() const { return text("expirationNotification"); }
    QString expireTime() const { return text("expireTime"); }
    QString expired() const { return text("expired"); }
    // Asks the catalogue with both values. A loaded message with a second piece gives its text,
    // the first value's text form, the second piece and the second value's text form, joined. With
    // 7 and "9.99" and pieces P and Q, that is P7Q9.99. A loaded row without a second piece
    // refuses two values, so the English row is joined the same way instead. With no English row,
    // the key alone comes back and both values are dropped.
    QString first0DaysFreeThen1(const QVariant& first, const QVariant& second) const;
    QString forgotPassword() const { return text("forgotPassword"); }
    QString free() const { return text("free"); }
    QString freeAccount() const { return text("freeAccount"); }
    QString freeVip() const { return text("freeVip"); }
    QString general() const { return text("general"); }
    QString getPremium() const { return text("getPremium"); }
    QString getSupport() const { return text("getSupport"); }
    QString goPremium() const { return text("goPremium"); }
    QString googleSignInFailed() const { return text("googleSignInFailed"); }
    QString googleSignInNotCompleted() const { return text("googleSignInNotCompleted"); }
    QString googleSignInNotSetUp() const { return text("googleSignInNotSetUp"); }
    QString googleSignInUnreachable() const { return text("googleSignInUnreachable"); }
    // Lower-case keys such as this one, monthprice and restorenpurchase must keep that exact
    // spelling in the literal; the case-sensitive lookup would miss "halfYearPrice".
    QString halfyearprice() const { return text("halfyearprice"); }
    QString helperAccessLost() const { return text("helperAccessLost"); }
    // Correcting the spelling of this literal without changing the table rows makes every language
    // miss, and the getter then shows the key text.
    QString hiighSpeedServiceIn170LocationEnjoyHighSpeed() const {
        return text("hiighSpeedServiceIn170LocationEnjoyHighSpeed");
    }
    QString home() const { return text("home"); }
    QString hour() const { return text("hour"); }
    QString hours() const { return text("hours"); }
    QString ignoreThisVersion() const { return text("ignoreThisVersion"); }
    QString installerNotFound() const { return text("installerNotFound"); }
    QString invalidPortNumberpleaseCheck() const { return text("invalidPortNumberpleaseCheck"); }
    QString invitationCodeMustBeDigits() const { return text("invitationCodeMustBeDigits"); }
    QString itIsAlreadyTheLatestVersion() const { return text("itIsAlreadyTheLatestVersion"); }
    QString kickOut() const { return text("kickOut"); }
    QString language() const { return text("language"); }
    QString learnMore() const { return text("learnMore"); }
    QString localDevice() const { return text("localDevice"); }
    QString localMachine() const { return text("localMachine"); }
    QString lockedUpgradeToUseThisServer() const { return text("lockedUpgradeToUseThisServer"); }
    QString messageCenter() const { return text("messageCenter"); }
    QString minimize() const { return text("minimize"); }
    QString minute() const { return text("minute"); }
    QString minutes() const { return text("minutes"); }
    QString monthprice() const { return text("monthprice"); }
    QString multipleDeviceOnlineSimultaneously() const {
        return text("multipleDeviceOnlineSimultaneously");
    }
    QString myAccount() const { return text("myAccount"); }
    QString myInvitationCode() const { return text("myInvitationCode"); }
    QString myInvitationLink() const { return text("myInvitationLink"); }
    QString newPassword() const { return text("newPassword"); }
    QString newVersionAvailable() const { return text("newVersionAvailable"); }
    QString noChargeBeforeTheTrialPeriodExpiresCancelAnytime() const {
        return text("noChargeBeforeTheTrialPeriodExpiresCancelAnytime");
    }
    QString noData() const { return text("noData"); }
    QString noDevicePleaseRefreshAndTryAgain() const {
        return text("noDevicePleaseRefreshAndTryAgain");
    }
    QString noLongerOffered() const { return text("noLongerOffered"); }
    QString ok() const { return text("ok"); }
    QString oldPassword() const { return text("oldPassword"); }
    QString open() const { return text("open"); }
    // The short key "or" is looked up like any long one: its Latin-1 form in the loaded table's
    // hash, then a binary search of the English rows.
    QString orText() const { return text("or"); }
    QString otherDevicesConnectToTheCurrentDevicesProxyPort() const {
        return text("otherDevicesConnectToTheCurrentDevicesProxyPort");
    }
    QString password() const { return text("password"); }
    QString passwordAndConfirmationPasswordDoNotMatch() const {
        return text("passwordAndConfirmationPasswordDoNotMatch");
    }
    QString passwordCanNotEmpty() const { return text("passwordCanNotEmpty"); }
    // The 8 belongs to the key's name only; the shown text comes from each table's row, so
    // changing the rule's number also needs new rows, not just a new literal.
    QString passwordMustBeAtLeast8Characters() const {
        return text("passwordMustBeAtLeast8Characters");
    }
    QString passwordRecoverySuccessful() const { return text("passwordRecoverySuccessful"); }
    QString pleaseEnterTheVerificationCodeFromTheEmail() const {
        return text("pleaseEnterTheVerificationCodeFromTheEmail");
    }
    QString pleaseEnterYourEmailAddress() const { return text("pleaseEnterYourEmailAddress"); }
    QString pleaseFillInTheInformation() const { return text("pleaseFillInTheInformation"); }
    QString pleaseInput() const { return text("pleaseInput"); }
    QString portUsedByAnotherProgram() const { return text("portUsedByAnotherProgram"); }
    QString premium() const { return text("premium"); }
    QString premiumAccount() const { return text("premiumAccount"); }
    QString privacyPolicy() const { return text("privacyPolicy"); }
    QString privilegedService() const { return text("privilegedService"); }
    QString protocol() const { return text("protocol"); }
    QString proxyPort() const { return text("proxyPort"); }
    QString qrCodeForSigningIn() const { return text("qrCodeForSigningIn"); }
    QString qrCodeLogin() const { return text("qrCodeLogin"); }
    QString qrCodeOfYourInvitationLink() const { return text("qrCodeOfYourInvitationLink"); }
    QString quarterprice() const { return text("quarterprice"); }
    QString recommended() const { return text("recommended"); }
    QString referFriendsEarn() const { return text("referFriendsEarn"); }
    QString refresh() const { return text("refresh"); }
    QString reinstall() const { return text("reinstall"); }
    QString renew() const { return text("renew"); }
    QString renewal() const { return text("renewal"); }
    QString repair() const { return text("repair"); }
    QString restorenpurchase() const { return text("restorenpurchase"); }
    QString routeViaVpn() const { return text("routeViaVpn"); }
    QString ruleList() const { return text("ruleList"); }
    QString rulesSelected() const { return text("rulesSelected"); }
    QString runOnSystemStartup() const { return text("runOnSystemStartup"); }
    QString scanQrCodeToLogIn() const { return text("scanQrCodeToLogIn"); }
    QString scanToLogIn() const { return text("scanToLogIn"); }
    // Takes no value. Any count shown with this text is joined by the caller, because only
    // first0DaysFreeThen1 fills values into its message.
    QString secondsUntilANewCode() const { return text("secondsUntilANewCode"); }
    QString selectAppsAndSiteThatWillConnectToTheInternet() const {
        return text("selectAppsAndSiteThatWillConnectToTheInternet");
    }
    QString selectAppsAndSiteThatWillExclusivelyGoThroughThe() const {
        return text("selectAppsAndSiteThatWillExclusivelyGoThroughThe");
    }
    QString selectWhichAppsWillGoThroughTheVpnConnection() const {
        return text("selectWhichAppsWillGoThroughTheVpnConnection");
    }
    QString sendCode() const { return text("sendCode"); }
    QString serverList() const { return text("serverList"); }
    QString serverListTooLarge() const { return text("serverListTooLarge"); }
    QString serviceMissing() const { return text("serviceMissing"); }
    QString serviceNormal() const { return text("serviceNormal"); }
    QString settings() const { return text("settings"); }
    QString share() const { return text("share"); }
    QString shareQrcode() const { return text("shareQrcode"); }
    QString show() const { return text("show"); }
    QString showInFolder() const { return text("showInFolder"); }
    QString signIn() const { return text("signIn"); }
    QString signInSignUp() const { return text("signInSignUp"); }
    QString signUp() const { return text("signUp"); }
    QString simpleAndFastmaybeUnstableUnderCertainNetworkConditions() const {
        return text("simpleAndFastmaybeUnstableUnderCertainNetworkConditions");
    }
    // Each getter returns a new QString, so a stored result keeps the old language's text after a
    // later load.
    QString startConnect() const { return text("startConnect"); }
    QString startInBackground() const { return text("startInBackground"); }
    QString stopConnect() const { return text("stopConnect"); }
    QString submit() const { return text("submit"); }
    QString submitSuccessful() const { return text("submitSuccessful"); }
    QString subscription() const { return text("subscription"); }
    QString successfullyReferred() const { return text("successfullyReferred"); }
    QString support() const { return text("support"); }
    QString systemProxyNotRestored() const { return text("systemProxyNotRestored"); }
    QString systemProxyNotSet() const { return text("systemProxyNotSet"); }
    QString systemService() const { return text("systemService"); }
    QString termsOfService() const { return text("termsOfService"); }
    QString theBalanceOfSpeedAndStabilityuniversalForAllNetworks() const {
        return text("theBalanceOfSpeedAndStabilityuniversalForAllNetworks");
    }
    QString theRecordAlreadyExists() const { return text("theRecordAlreadyExists"); }
    QString theWebsiteCannotBeEmpty() const { return text("theWebsiteCannotBeEmpty"); }
    QString thisAccountHasNoEmailAddress() const { return text("thisAccountHasNoEmailAddress"); }
    QString tips() const { return text("tips"); }
    QString toConnectToThisNetworkYouNeedToUpgradeTo() const {
        return text("toConnectToThisNetworkYouNeedToUpgradeTo");
    }
    QString tolvexApp() const { return text("tolvexApp"); }
    QString tolvexWillSelectProtocolThatIsMostAppropriateForYour() const {
        return text("tolvexWillSelectProtocolThatIsMostAppropriateForYour");
    }
    QString totalDevice() const { return text("totalDevice"); }
    QString tunFallbackNotice() const { return text("tunFallbackNotice"); }
    QString tunStartFailedNotice() const { return text("tunStartFailedNotice"); }
    QString update() const { return text("update"); }
    QString upgradeToThePremium() const { return text("upgradeToThePremium"); }
    QString upgradeVip() const { return text("upgradeVip"); }
    QString upload() const { return text("upload"); }
    QString usernameCanNotEmpty() const { return text("usernameCanNotEmpty"); }
    QString webSignInNotAvailable() const { return text("webSignInNotAvailable"); }
    QString websiteMustBeAHostName() const { return text("websiteMustBeAHostName"); }
    QString websites() const { return text("websites"); }
    QString websitesSelected() const { return text("websitesSelected"); }
    QString weekprice() const { return text("weekprice"); }
    QString yearprice() const { return text("yearprice"); }
    QString yourFriendsInvitationCode() const { return text("yourFriendsInvitationCode"); }
    // A getter added here needs its key in the English table. englishRow finds rows by binary
    // search, so the English rows must stay in ascending key order or a key that is present can be
    // missed.
    QString yourVipAccountHasExpired() const { return text("yourVipAccountHasExpired"); }

private:
    // The text of `key` in the current language, else its English text.
    static QString text(std::string_view key);
};

// The localisation delegate of S: which languages the accessor speaks and how one is loaded.
class AppLocalizationDelegate {
public:
    // The 16 interface languages as bare language codes, English first, the others in the order
    // of their codes. The shell hands the same list to the toolkit.
    static const std::vector<AppLocale>& supportedLocales();

    // Whether the locale's language is one of the 16; script and country play no part.
    bool isSupported(const AppLocale& locale) const;
    // Each call files and selects the language for the whole program, so every S handed out
    // earlier switches too; the returned accessor carries nothing of its own.
    S load(const AppLocale& locale) const { return S::load(locale); }
    // Another delegate in this one's place never reloads the texts by itself; a change of locale
    // does.
    bool shouldReload(const AppLocalizationDelegate& /*old*/) const { return false; }
};

// Lets engine code, which is built before the texts, read them through LocalizedTexts: a text
// of a context answers as a getter of that context's accessor would, and the current locale is
// the message catalogue's default locale. The app calls it once at start-up.
void installLocalizedTextHooks();

}  // namespace tolvex
