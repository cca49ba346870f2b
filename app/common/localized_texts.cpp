/*
 * Keeps the text lookup and the locale provider in one shared store and turns each named message
 * into a lookup by a fixed key with its English form. A missing or empty hook leaves the English
 * form and the initial locale in place, so callers need not wait for set-up. The setters replace a
 * hook outright, and the accessors read it on every call.
 */
#include "common/localized_texts.h"

#include <utility>

namespace tolvex {
namespace {

struct Hooks {
    LocalizedTexts::Lookup lookup;
    LocalizedTexts::LocaleProvider locale;
};

// A function-local static is built on its first call, so a setter that runs while other files'
// statics are initialised still finds the store constructed.
Hooks& hooks() {
    static Hooks stored;
    return stored;
}

}  // namespace

void LocalizedTexts::setLookup(Lookup lookup) {
    hooks().lookup = std::move(lookup);
}

void LocalizedTexts::setLocaleProvider(LocaleProvider provider) {
    hooks().locale = std::move(provider);
}

QString LocalizedTexts::text(QObject* context, const QString& key, const QString& englishText) {
    const auto& lookup = hooks().lookup;
    // An empty std::function tests false, which is how a removed or never-set lookup falls back to
    // the English text.
    return lookup ? lookup(context, key, englishText) : englishText;
}

QString LocalizedTexts::currentLocale() {
    const auto& locale = hooks().locale;
    return locale ? locale() : kInitialLocale;
}

QString LocalizedTexts::expired(QObject* context) {
    return text(context, QStringLiteral("expired"), QStringLiteral("Expired"));
}

QString LocalizedTexts::tunFallbackNotice(QObject* context) {
    return text(context, QStringLiteral("tunFallbackNotice"),
                QStringLiteral("TUN unavailable, switched to system proxy mode"));
}

QString LocalizedTexts::systemProxyNotSet(QObject* context) {
    return text(
        context, QStringLiteral("systemProxyNotSet"),
        QStringLiteral("The system proxy could not be set, so some apps may bypass the VPN"));
}

QString LocalizedTexts::systemProxyNotRestored(QObject* context) {
    return text(context, QStringLiteral("systemProxyNotRestored"),
                QStringLiteral("Your own proxy settings could not be put back. The app will try "
                               "again later"));
}

QString LocalizedTexts::helperAccessLost(QObject* context) {
    return text(context, QStringLiteral("helperAccessLost"),
                QStringLiteral("This Mac's VPN helper now serves another user, so your connection "
                               "has ended"));
}

// For port 1080 with `proxyPort` true, the English result is "Port used by another program: 1080",
// a line break, then "Choose another proxy port in Settings".
QString LocalizedTexts::portInUseNotice(QObject* context, quint16 port, bool proxyPort) {
    const QString what =
        text(context, QStringLiteral("portUsedByAnotherProgram"),
             QStringLiteral("Port used by another program"));
    // Only the advice depends on `proxyPort`; the first line is the same for both kinds of port.
    const QString todo =
        proxyPort ? text(context, QStringLiteral("chooseAnotherProxyPortInSettings"),
                         QStringLiteral("Choose another proxy port in Settings"))
                  : text(context, QStringLiteral("closeTheProgramThatUsesItThenConnectAgain"),
                         QStringLiteral("Close the program that uses it, then connect again"));
    // The port as the settings take it: in ASCII digits, whatever the language writes numbers in.
    return what + QStringLiteral(": ") + QString::number(port) + u'\n' + todo;
}

}  // namespace tolvex
