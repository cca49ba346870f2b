/*
 * Maps a requested locale name to the names the catalogue may have a table for.
 * canonicalLocaleName and languageOnlyLocaleName give two reductions of a name, and twinLocaleCode
 * swaps withdrawn and current codes. localeNameCandidates lists them by priority, and
 * verifiedLocaleName returns the first one the caller's check accepts.
 */
#include "generated/intl/locale_names.h"

#include <QHash>

namespace tolvex::intl {
namespace {

bool isSeparator(QChar c) {
    return c == u'_' || c == u'-';
}

}  // namespace

QString canonicalLocaleName(const QString& name) {
    if (name == u"C") {
        return QStringLiteral("en_ISO");
    }
    // Also guards the indexing below: with five or more characters, name[2] and name[3] both
    // exist.
    if (name.size() <= 4) {
        return name;
    }
    // The separator is looked for only at index 2, then 3: "pt_BR" finds it at 2, "fil_PH" at 3.
    qsizetype separator = 2;
    if (!isSeparator(name[separator])) {
        separator = 3;
        if (!isSeparator(name[separator])) {
            return name;
        }
    }
    QString region = name.mid(separator + 1);
    // A longer remainder such as "Hant_TW" keeps its case and its inner separator.
    if (region.size() <= 3) {
        region = region.toUpper();
    }
    return name.left(separator) + u'_' + region;
}

QString languageOnlyLocaleName(const QString& name) {
    qsizetype end = 0;
    // With no separator, end reaches the size and the whole name is lowered: "PT" gives "pt".
    while (end < name.size() && !isSeparator(name[end])) {
        ++end;
    }
    return name.left(end).toLower();
}

QString twinLocaleCode(const QString& name) {
    static const QHash<QString, QString> twins = {
        {QStringLiteral("id"), QStringLiteral("in")},
        {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("he"), QStringLiteral("iw")},
        {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("fil"), QStringLiteral("tl")},
        {QStringLiteral("tl"), QStringLiteral("fil")},
        {QStringLiteral("nb"), QStringLiteral("no")},
        {QStringLiteral("no"), QStringLiteral("nb")},
    };
    // An exact, case-sensitive match: "ID" is its own twin.
    return twins.value(name, name);
}

QStringList localeNameCandidates(const QString& name) {
    const QString canonical = canonicalLocaleName(name);
    const QString language = languageOnlyLocaleName(name);
    // Duplicates are kept. For "pt" all six entries are "pt", so `exists` may be asked the same
    // name several times.
    return {name,
            canonical,
            language,
            twinLocaleCode(name),
            twinLocaleCode(language),
            twinLocaleCode(canonical)};
}

std::optional<QString> verifiedLocaleName(const QString& name,
                                          const std::function<bool(const QString&)>& exists) {
    // The list order is the priority: the name as given wins over its canonical form.
    for (const QString& candidate : localeNameCandidates(name)) {
        if (exists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace tolvex::intl
