#pragma once

#include <optional>

#include <QObject>

#include "generated/app_locale.h"
#include "generated/l10n.h"

namespace tolvex {

// The app's localisation scope: the interface language in use and the accessor loaded for it.
// Views read their texts through S::of with the scope they live under, and rebuild on
// localeChanged. It holds no widget, so the engine can read texts through it too.
class LocalizationScope : public QObject {
    Q_OBJECT

public:
    explicit LocalizationScope(QObject* parent = nullptr);

    // The supported locale whose language is the locale's, else English (the first).
    static AppLocale resolve(const AppLocale& locale);

    // Resolves `locale` and, when that differs from the locale in use, loads its texts and
    // signals localeChanged. Loading completes within the call.
    void setLocale(const AppLocale& locale);

    // None until the first setLocale.
    const std::optional<AppLocale>& locale() const { return _locale; }
    const std::optional<S>& texts() const { return _texts; }

    // Right to left for Arabic and Persian, left to right for every other language.
    Qt::LayoutDirection layoutDirection() const;

signals:
    void localeChanged();

private:
    AppLocalizationDelegate _delegate;
    std::optional<AppLocale> _locale;
    std::optional<S> _texts;
};

}  // namespace tolvex
