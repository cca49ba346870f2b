#pragma once

#include <functional>

#include <QString>

class QObject;

namespace tolvex {

// The engine's way to the localised texts, which are built on top of it. The texts module
// installs a lookup and the current locale at start-up; until then every text is its English
// form and the locale is the message catalogue's initial "en_US", just as the catalogue itself
// answers before its first load.
class LocalizedTexts {
public:
    // The texts that `context` holds, asked for `key`: the text in the current interface
    // language, or `englishText` when that language has no entry. Throws when the context holds
    // no texts.
    using Lookup =
        std::function<QString(QObject* context, const QString& key, const QString& englishText)>;
    // The message catalogue's default locale name ("pt_BR", "en"), which also governs dates.
    using LocaleProvider = std::function<QString()>;

    static inline const QString kInitialLocale = QStringLiteral("en_US");

    LocalizedTexts() = delete;

    // An empty function removes the current one.
    static void setLookup(Lookup lookup);
    static void setLocaleProvider(LocaleProvider provider);

    static QString text(QObject* context, const QString& key, const QString& englishText);
    static QString currentLocale();

    // "Expired": the account's expiry text for a free account.
    static QString expired(QObject* context);
    // "TUN unavailable, switched to system proxy mode": shown after a core came up without
    // the TUN device it was asked to open.
    static QString tunFallbackNotice(QObject* context);
    // The system proxy could not be pointed at the core on every network service.
    static QString systemProxyNotSet(QObject* context);
    // The user's own proxy settings could not be written back; they are tried again later.
    static QString systemProxyNotRestored(QObject* context);
    // The daemon serves another user now (the console changed hands): the connection through
    // it has ended for this app.
    static QString helperAccessLost(QObject* context);
    // The core could not start because another program holds `port`: which port, and what the
    // user can do, which for the proxy port (`proxyPort`) is to choose another one.
    static QString portInUseNotice(QObject* context, quint16 port, bool proxyPort);
};

}  // namespace tolvex
