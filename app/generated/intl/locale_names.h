#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

// The message catalogue's rules for locale names. A name is text such as "pt_BR", "pt-br" or
// "zh_Hant_TW"; tables are filed under bare language codes, so these rules decide which table a
// longer name reaches.
namespace tolvex::intl {

// "C" is "en_ISO". A name of at most four characters, or one with no "-" or "_" after a two- or
// three-letter language, stays as it is. Otherwise the separator becomes "_" and a remainder of at
// most three characters is put in capitals: "pt-br" is "pt_BR", "zh_Hant_TW" stays.
QString canonicalLocaleName(const QString& name);

// The language part alone, in small letters: "pt_BR" and "PT-br" are "pt".
QString languageOnlyLocaleName(const QString& name);

// The other code of a language whose code was withdrawn and replaced (id and in, he and iw, fil
// and tl, nb and no); every other name is its own twin.
QString twinLocaleCode(const QString& name);

// The names tried for `name`, in this order: the name, its canonical form, its language part,
// then the twins of the name, of its language part and of its canonical form.
QStringList localeNameCandidates(const QString& name);

// The first of the candidates that `exists` accepts; none when it accepts none.
std::optional<QString> verifiedLocaleName(const QString& name,
                                          const std::function<bool(const QString&)>& exists);

}  // namespace tolvex::intl
