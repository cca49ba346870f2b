/*
 * Keeps the interface locale and its loaded texts together. setLocale resolves the requested
 * locale to a supported one, reloads the texts only when that locale differs from the one in use,
 * and then signals localeChanged; layoutDirection reads the stored locale.
 */
#include "generated/localization_scope.h"

#include <algorithm>

namespace tolvex {

LocalizationScope::LocalizationScope(QObject* parent) : QObject(parent) {}

AppLocale LocalizationScope::resolve(const AppLocale& locale) {
    const auto& supported = AppLocalizationDelegate::supportedLocales();
    const auto match =
        std::find_if(supported.begin(), supported.end(), [&locale](const AppLocale& candidate) {
            return candidate.languageCode() == locale.languageCode();
        });
    // With no language match it falls back to the first supported locale, so supportedLocales must
    // not be empty or front() is undefined.
    return match != supported.end() ? *match : supported.front();
}

void LocalizationScope::setLocale(const AppLocale& locale) {
    const AppLocale resolved = resolve(locale);
    if (_locale == resolved) {
        return;
    }
    _texts = _delegate.load(resolved);
    _locale = resolved;
    emit localeChanged();
}

Qt::LayoutDirection LocalizationScope::layoutDirection() const {
    // Before the first setLocale, _locale is empty, so the direction is left to right.
    const bool rightToLeft =
        _locale && (_locale->languageCode() == u"ar" || _locale->languageCode() == u"fa");
    return rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace tolvex
