#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QVariantList>

#include "generated/intl/message_registry.h"

namespace tolvex::intl {

// The process-wide message catalogue: the registry of tables and the default locale name, which
// is the interface language every text lookup uses and the locale of dates formatted without
// one. Only the event loop touches it, so it is not locked.
class MessageCatalogue {
public:
    MessageCatalogue() = delete;

    // "en_US" until the first load of a language sets it.
    static QString defaultLocale();
    static void setDefaultLocale(const QString& localeName);

    // Until a registry is installed a placeholder stands in that answers every lookup with its
    // default text. Installs the registry that `make` gives when none is installed yet.
    static void installRegistryOnce(const std::function<std::unique_ptr<MessageRegistry>()>& make);
    // The installed registry, or null while the placeholder stands.
    static MessageRegistry* registry();

    // The message of `key` in the table of the default locale; none while the placeholder stands
    // or that table has no such message.
    static std::optional<QString> find(const QString& key, const QVariantList& values);
    // The same, with `defaultText` where `find` gives none.
    static QString message(const QString& defaultText, const QString& key,
                           const QVariantList& values);

    // Back to the placeholder and "en_US"; tests load several languages in one process.
    static void resetForTesting();
};

}  // namespace tolvex::intl
