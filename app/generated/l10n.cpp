#include "generated/l10n.h"

#include <algorithm>
#include <utility>

#include "common/localized_texts.h"
#include "generated/intl/locale_names.h"
#include "generated/intl/message_catalogue.h"
#include "generated/intl/message_entry.h"
#include "generated/intl/messages_all.h"
#include "generated/localization_scope.h"

namespace tolvex {
namespace {

// The English row of a key, or null. The English table is not built for this: a language that
// is never chosen keeps its table unbuilt, English included. The rows are in key order, so a
// binary search finds the row.
const intl::MessageEntry* englishRow(std::string_view key) {
    const intl::MessageEntries rows = intl::messageEntriesEn();
    const auto row = std::lower_bound(rows.begin(), rows.end(), key,
                                      [](const intl::MessageEntry& entry, std::string_view wanted) {
                                          return std::string_view(entry.key) < wanted;
                                      });
    return row != rows.end() && std::string_view(row->key) == key ? &*row : nullptr;
}

QString keyText(std::string_view key) {
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

// The locale name under which a load asks for texts: the language alone when the country is
// given but empty, else the locale's text form; then canonical ("pt-br" is "pt_BR").
QString canonicalNameOf(const AppLocale& locale) {
    const auto& country = locale.countryCode();
    const QString name = country && country->isEmpty() ? locale.languageCode() : locale.toString();
    return intl::canonicalLocaleName(name);
}

}  // namespace

S S::load(const AppLocale& locale) {
    const QString name = canonicalNameOf(locale);
    intl::initializeMessages(name);
    intl::MessageCatalogue::setDefaultLocale(name);
    return S();
}

S S::of(const QObject* context) {
    return maybeOf(context).value();
}

std::optional<S> S::maybeOf(const QObject* context) {
    for (const QObject* object = context; object != nullptr; object = object->parent()) {
        if (const auto* scope = qobject_cast<const LocalizationScope*>(object)) {
            return scope->texts();
        }
    }
    return std::nullopt;
}

QLocale S::numbers() const {
    return QLocale(intl::MessageCatalogue::defaultLocale());
}

// The English text is only made when the language in use has no text for the key: once a
// language is loaded, a getter costs the one lookup in its table.
QString S::text(std::string_view key) {
    if (auto translated = intl::MessageCatalogue::find(keyText(key), {})) {
        return *std::move(translated);
    }
    // Every getter names a key of the English table (the accessor's tests read each one); a
    // getter never fails, so a key without one would show its name rather than crash.
    const intl::MessageEntry* english = englishRow(key);
    return english ? QString::fromUtf8(english->text) : keyText(key);
}

QString S::first0DaysFreeThen1(const QVariant& first, const QVariant& second) const {
    constexpr std::string_view key = "first0DaysFreeThen1";
    if (auto translated = intl::MessageCatalogue::find(keyText(key), {first, second})) {
        return *std::move(translated);
    }
    const intl::MessageEntry* english = englishRow(key);
    return english ? QString::fromUtf8(english->text) + first.toString() +
                         QString::fromUtf8(english->secondPiece) + second.toString()
                   : keyText(key);
}

const std::vector<AppLocale>& AppLocalizationDelegate::supportedLocales() {
    // The languages are those of the loader's map; English stands first.
    static const std::vector<AppLocale> locales = [] {
        const QString english = QStringLiteral("en");
        std::vector<AppLocale> list{AppLocale(english)};
        for (const auto& [code, loader] : intl::_deferredLibraries()) {
            if (code != english) {
                list.emplace_back(code);
            }
        }
        return list;
    }();
    return locales;
}

bool AppLocalizationDelegate::isSupported(const AppLocale& locale) const {
    return std::any_of(supportedLocales().begin(), supportedLocales().end(),
                       [&locale](const AppLocale& supported) {
                           return supported.languageCode() == locale.languageCode();
                       });
}

void installLocalizedTextHooks() {
    LocalizedTexts::setLookup([](QObject* context, const QString& key, const QString& englishText) {
        // Every accessor reads the current language, so the context's only part is to hold one.
        S::of(context);
        return intl::MessageCatalogue::message(englishText, key, {});
    });
    LocalizedTexts::setLocaleProvider(&intl::MessageCatalogue::defaultLocale);
}

}  // namespace tolvex
