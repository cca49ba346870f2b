/*
 * Holds the catalogue's two pieces of process-wide state, the default locale name and the
 * installed registry, in function-local statics. find sends each lookup to the registry with the
 * current default locale, and message adds the fallback text.
 */
#include "generated/intl/message_catalogue.h"

#include "common/localized_texts.h"

namespace tolvex::intl {
namespace {

// Built on first call, so the default name exists before any load, whatever the order of static
// initialisation.
QString& storedDefaultLocale() {
    // The engine's texts hook answers with the same name while it is unset.
    static QString name = LocalizedTexts::kInitialLocale;
    return name;
}

std::unique_ptr<MessageRegistry>& storedRegistry() {
    static std::unique_ptr<MessageRegistry> registry;
    return registry;
}

}  // namespace

QString MessageCatalogue::defaultLocale() {
    return storedDefaultLocale();
}

void MessageCatalogue::setDefaultLocale(const QString& localeName) {
    storedDefaultLocale() = localeName;
}

void MessageCatalogue::installRegistryOnce(
    const std::function<std::unique_ptr<MessageRegistry>()>& make) {
    auto& registry = storedRegistry();
    // Once a registry is installed, later calls do nothing and never call `make`.
    if (!registry) {
        registry = make();
    }
}

MessageRegistry* MessageCatalogue::registry() {
    return storedRegistry().get();
}

// The default locale is read on each call, so a setDefaultLocale applies from the next lookup on.
std::optional<QString> MessageCatalogue::find(const QString& key, const QVariantList& values) {
    MessageRegistry* installed = registry();
    if (installed == nullptr) {
        return std::nullopt;
    }
    return installed->find(key, values, defaultLocale());
}

QString MessageCatalogue::message(const QString& defaultText, const QString& key,
                                  const QVariantList& values) {
    return find(key, values).value_or(defaultText);
}

// Deletes the installed registry; the next installRegistryOnce calls its `make` again.
void MessageCatalogue::resetForTesting() {
    storedRegistry().reset();
    storedDefaultLocale() = LocalizedTexts::kInitialLocale;
}

}  // namespace tolvex::intl
