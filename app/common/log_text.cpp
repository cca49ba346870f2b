#include "common/log_text.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/plain_line.h"

namespace tolvex {
namespace {

constexpr QStringView kMask = u"***";

bool isKeyChar(QChar c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'-';
}

bool isSchemeChar(QChar c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.';
}

bool isBlankOrControl(QChar c) {
    return c.unicode() <= 0x20 || isControlOrLineBreak(c);
}

// Where an address ends in running text: at white space, a control character or a quote.
bool endsAddress(QChar c) {
    return isBlankOrControl(c) || c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'`';
}

// Where an unquoted value ends: also at what separates it from the next field.
bool endsValue(QChar c) {
    return endsAddress(c) || c == u',' || c == u';' || c == u'&' || c == u'}' || c == u']' ||
           c == u')';
}

bool startsWithWord(QStringView text, qsizetype at, QStringView word) {
    return text.size() - at >= word.size() &&
           text.sliced(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

bool isSecretKey(QStringView key) {
    static constexpr std::array<QStringView, 8> kParts = {
        u"token",         u"password",    u"passwd",      u"secret",
        u"authorization", u"private-key", u"private_key", u"privatekey"};
    static constexpr std::array<QStringView, 5> kWholeKeys = {u"auth", u"auth-str", u"auth_str",
                                                              u"uuid", u"psk"};
    for (const QStringView part : kParts) {
        if (key.contains(part, Qt::CaseInsensitive)) {
            return true;
        }
    }
    for (const QStringView whole : kWholeKeys) {
        if (key.compare(whole, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// One piece of the text, [from, to), replaced by `with`.
struct Edit {
    qsizetype from;
    qsizetype to;
    QStringView with;
};

// The text with the edits made; they are in order and do not overlap.
QString edited(const QString& text, const std::vector<Edit>& edits) {
    if (edits.empty()) {
        return text;
    }
    const QStringView view(text);
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (const Edit& edit : edits) {
        out.append(view.sliced(at, edit.from - at));
        out.append(edit.with);
        at = edit.to;
    }
    out.append(view.sliced(at));
    return out;
}

// The user info, query and fragment of every "scheme://..." in the text.
std::vector<Edit> addressSecrets(QStringView text) {
    std::vector<Edit> edits;
    qsizetype from = 0;
    for (qsizetype marker = text.indexOf(u':'); marker >= 0; marker = text.indexOf(u':', from)) {
        if (!text.sliced(marker).startsWith(u"://")) {
            from = marker + 1;
            continue;
        }
        qsizetype scheme = marker;
        while (scheme > from && isSchemeChar(text[scheme - 1])) {
            --scheme;
        }
        while (scheme < marker && !isAsciiLetter(text[scheme])) {
            ++scheme;
        }
        const qsizetype authority = marker + 3;
        qsizetype end = authority;
        while (end < text.size() && !endsAddress(text[end])) {
            ++end;
        }
        from = end;
        if (scheme == marker) {
            continue;
        }
        qsizetype path = authority;
        while (path < end && text[path] != u'/' && text[path] != u'?' && text[path] != u'#') {
            ++path;
        }
        const qsizetype at = text.sliced(authority, path - authority).lastIndexOf(u'@');
        if (at >= 0) {
            edits.push_back({authority, authority + at + 1, {}});
        }
        qsizetype query = path;
        while (query < end && text[query] != u'?' && text[query] != u'#') {
            ++query;
        }
        if (query < end) {
            edits.push_back({query, end, {}});
        }
    }
    return edits;
}

// Where the value that starts at `at` ends, skipping an authorisation scheme ("Bearer x"), and
// where the secret in it begins.
struct ValueSpan {
    qsizetype secret;
    qsizetype end;
};

ValueSpan unquotedValue(QStringView text, qsizetype at) {
    for (const QStringView scheme : {QStringView(u"Bearer"), QStringView(u"Basic")}) {
        const qsizetype after = at + scheme.size();
        if (startsWithWord(text, at, scheme) && after < text.size() && text[after] == u' ') {
            at = after;
            while (at < text.size() && text[at] == u' ') {
                ++at;
            }
            break;
        }
    }
    qsizetype end = at;
    while (end < text.size() && !endsValue(text[end])) {
        ++end;
    }
    return {at, end};
}

// The end of a quoted value whose opening quote is at `open`: its closing quote, or the end of
// a text cut off inside it.
qsizetype closingQuote(QStringView text, qsizetype open) {
    const QChar quote = text[open];
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text[i] == u'\\') {
            ++i;
        } else if (text[i] == quote) {
            return i;
        }
    }
    return text.size();
}

void maskSpan(std::vector<Edit>& edits, QStringView text, qsizetype from, qsizetype to) {
    if (from >= to || text.sliced(from, to - from) == kMask) {
        return;
    }
    if (!edits.empty() && from < edits.back().to) {
        return;
    }
    edits.push_back({from, to, kMask});
}

// The values after keys that name a secret: "key=value", "key: value", "\"key\": \"value\"".
std::vector<Edit> keyedSecrets(QStringView text) {
    std::vector<Edit> edits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u':' && text[i] != u'=') {
            continue;
        }
        qsizetype keyEnd = i;
        while (keyEnd > 0 && text[keyEnd - 1] == u' ') {
            --keyEnd;
        }
        if (keyEnd > 0 && (text[keyEnd - 1] == u'"' || text[keyEnd - 1] == u'\'')) {
            --keyEnd;
        }
        qsizetype key = keyEnd;
        while (key > 0 && isKeyChar(text[key - 1])) {
            --key;
        }
        if (key == keyEnd || !isSecretKey(text.sliced(key, keyEnd - key))) {
            continue;
        }
        qsizetype value = i + 1;
        while (value < text.size() && text[value] == u' ') {
            ++value;
        }
        if (value < text.size() && (text[value] == u'"' || text[value] == u'\'')) {
            const qsizetype close = closingQuote(text, value);
            maskSpan(edits, text, value + 1, close);
            i = close;
        } else {
            const ValueSpan span = unquotedValue(text, value);
            maskSpan(edits, text, span.secret, span.end);
            i = span.end - 1;
        }
    }
    return edits;
}

// The credential after a bare "Bearer", as a header's value quoted without its name.
std::vector<Edit> bearerSecrets(QStringView text) {
    std::vector<Edit> edits;
    constexpr QStringView kBearer = u"Bearer";
    for (qsizetype at = 0; at + kBearer.size() < text.size(); ++at) {
        // A cheap look at the first letter first: a case-blind search costs more than all the
        // rest of the cleaning.
        if ((text[at].unicode() | 0x20) != u'b' || (at > 0 && isKeyChar(text[at - 1])) ||
            text[at + kBearer.size()] != u' ' || !startsWithWord(text, at, kBearer)) {
            continue;
        }
        const ValueSpan span = unquotedValue(text, at);
        maskSpan(edits, text, span.secret, span.end);
        at = span.end;
    }
    return edits;
}

QString escapedControls(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControlOrLineBreak(c)) {
            out.append(c);
        } else if (u == u'\n') {
            out.append(u"\\n");
        } else if (u == u'\r') {
            out.append(u"\\r");
        } else if (u == u'\t') {
            out.append(u"\\t");
        } else {
            out.append(u"\\u");
            out.append(QString::number(u, 16).toUpper().rightJustified(4, u'0'));
        }
    }
    return out;
}

// What each step looks for, found in one pass over the line (most lines need none of the
// steps), by a table of the first 256 characters: this pass runs over every line the app
// writes.
enum Trait : unsigned char { kSeparator = 1, kLetterB = 2, kControl = 4 };

constexpr std::array<unsigned char, 256> kTraitOf = [] {
    std::array<unsigned char, 256> traits{};
    for (unsigned u = 0; u < traits.size(); ++u) {
        traits[u] = (u == u':' || u == u'=' ? kSeparator : 0) |
                    ((u | 0x20) == u'b' ? kLetterB : 0) |
                    (isControlOrLineBreak(QChar(char16_t(u))) ? kControl : 0);
    }
    return traits;
}();

unsigned traitsOf(QStringView text) {
    unsigned traits = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        traits |= u < kTraitOf.size() ? kTraitOf[u] : (isControlOrLineBreak(c) ? kControl : 0);
    }
    return traits;
}

}  // namespace

QString logSafeText(const QString& text) {
    const unsigned traits = traitsOf(text);
    QString safe = text;
    if (traits & kSeparator) {
        safe = edited(safe, addressSecrets(safe));
        safe = edited(safe, keyedSecrets(safe));
    }
    if (traits & kLetterB) {
        safe = edited(safe, bearerSecrets(safe));
    }
    return (traits & kControl) != 0 ? escapedControls(safe) : safe;
}

}  // namespace tolvex
