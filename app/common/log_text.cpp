#include "common/log_text.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/held_secrets.h"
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

// The key as it is compared: lower case, without "-" and "_", so that "pre-shared-key",
// "pre_shared_key" and "preSharedKey" are one key.
QString normalisedKey(QStringView key) {
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c != u'-' && c != u'_') {
            out.append(c.toLower());
        }
    }
    return out;
}

enum class SecretKind { none, value, code, authorization, cookie };

// A key holds a secret when it contains one of the parts or is one of the whole keys.
// "Authorization" and the cookie fields are told apart: their values have a form of their own;
// so is "code", which names a sign-in or e-mail code as well as a status ("status code: 401",
// the backend's "code":0).
SecretKind secretKind(QStringView key) {
    static constexpr std::array<QStringView, 6> kParts = {u"token",  u"password",   u"passwd",
                                                          u"secret", u"privatekey", u"apikey"};
    static constexpr std::array<QStringView, 9> kWholeKeys = {
        u"auth", u"authstr", u"uuid", u"psk", u"jwt", u"key", u"sign", u"presharedkey", u"shortid"};
    static constexpr std::array<QStringView, 2> kCookieKeys = {u"cookie", u"setcookie"};
    const QString normal = normalisedKey(key);
    if (normal == u"code") {
        return SecretKind::code;
    }
    if (normal.contains(u"authorization")) {
        return SecretKind::authorization;
    }
    if (std::find(kCookieKeys.begin(), kCookieKeys.end(), normal) != kCookieKeys.end()) {
        return SecretKind::cookie;
    }
    for (const QStringView part : kParts) {
        if (normal.contains(part)) {
            return SecretKind::value;
        }
    }
    return std::find(kWholeKeys.begin(), kWholeKeys.end(), normal) != kWholeKeys.end()
               ? SecretKind::value
               : SecretKind::none;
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

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

qsizetype skipBlanks(QStringView text, qsizetype at) {
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    return at;
}

// Where the value that starts at `at` ends, skipping an authorisation scheme ("Bearer x"), and
// where the secret in it begins.
struct ValueSpan {
    qsizetype secret;
    qsizetype end;
};

// Whether "Bearer" or "Basic" and a blank start at `at`: their credential is one word.
qsizetype afterWordScheme(QStringView text, qsizetype at) {
    for (const QStringView scheme : {QStringView(u"Bearer"), QStringView(u"Basic")}) {
        const qsizetype after = at + scheme.size();
        if (startsWithWord(text, at, scheme) && after < text.size() && isBlank(text[after])) {
            return skipBlanks(text, after);
        }
    }
    return -1;
}

ValueSpan unquotedValue(QStringView text, qsizetype at) {
    if (const qsizetype credential = afterWordScheme(text, at); credential >= 0) {
        at = credential;
    }
    qsizetype end = at;
    while (end < text.size() && !endsValue(text[end])) {
        ++end;
    }
    return {at, end};
}

// The value of an "Authorization" or cookie field: after any other scheme ("Digest",
// "AWS4-HMAC-SHA256") its parameters hold blanks, commas and quotes, and a cookie field holds
// several cookies, so everything up to the end of the line is secret.
ValueSpan headerValue(QStringView text, qsizetype at, bool authorization) {
    if (authorization) {
        if (afterWordScheme(text, at) >= 0) {
            return unquotedValue(text, at);
        }
        qsizetype word = at;
        while (word < text.size() && (isKeyChar(text[word]) || text[word] == u'.')) {
            ++word;
        }
        if (word > at && word < text.size() && isBlank(text[word])) {
            at = skipBlanks(text, word);
        }
    }
    qsizetype end = at;
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') {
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

// A bare number after "code" is a status, not a secret; a quoted one may be an e-mail code.
bool isStatusNumber(QStringView value) {
    if (value.startsWith(u'-')) {
        value = value.sliced(1);
    }
    return !value.isEmpty() && std::all_of(value.begin(), value.end(), isAsciiDigit);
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

// How long the separator between a key and its value at `at` is: ":" or "=", also
// percent-encoded once or twice ("access_token%3D..." in a link inside a link); 0 for none.
qsizetype separatorLength(QStringView text, qsizetype at) {
    const QChar c = text[at];
    if (c == u':' || c == u'=') {
        return 1;
    }
    if (c != u'%') {
        return 0;
    }
    const QStringView rest = text.sliced(at + 1);
    const qsizetype twice = rest.startsWith(u"25") ? 2 : 0;
    if (rest.size() < twice + 2 || rest[twice] != u'3') {
        return 0;
    }
    const char16_t which = rest[twice + 1].unicode() | 0x20;
    return which == u'a' || which == u'd' ? twice + 3 : 0;
}

// The values after keys that name a secret: "key=value", "key: value", "\"key\": \"value\"".
std::vector<Edit> keyedSecrets(QStringView text) {
    std::vector<Edit> edits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype separator = separatorLength(text, i);
        if (separator == 0) {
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
        if (key == keyEnd) {
            continue;
        }
        const SecretKind kind = secretKind(text.sliced(key, keyEnd - key));
        if (kind == SecretKind::none) {
            continue;
        }
        const qsizetype value = skipBlanks(text, i + separator);
        if (value < text.size() && (text[value] == u'"' || text[value] == u'\'')) {
            const qsizetype close = closingQuote(text, value);
            maskSpan(edits, text, value + 1, close);
            i = close;
        } else {
            const bool header = kind == SecretKind::authorization || kind == SecretKind::cookie;
            const ValueSpan span = header
                                       ? headerValue(text, value, kind == SecretKind::authorization)
                                       : unquotedValue(text, value);
            if (kind != SecretKind::code ||
                !isStatusNumber(text.sliced(span.secret, span.end - span.secret))) {
                maskSpan(edits, text, span.secret, span.end);
            }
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
            !isBlank(text[at + kBearer.size()]) || !startsWithWord(text, at, kBearer)) {
            continue;
        }
        const ValueSpan span = unquotedValue(text, at);
        maskSpan(edits, text, span.secret, span.end);
        at = span.end;
    }
    return edits;
}

// The controls that turn the direction of the text after them: in a viewer that honours them,
// "U+202E" makes the rest of a line read backwards, so a server's text could show another.
constexpr bool isDirectionControl(char16_t u) {
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

// What the log writes as an escape instead of the character itself.
constexpr bool isEscapedInLog(QChar c) {
    return isControlOrLineBreak(c) || isDirectionControl(c.unicode());
}

QString escapedControls(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isEscapedInLog(c)) {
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
enum Trait : unsigned char { kSeparator = 1, kLetterB = 2, kControl = 4, kNotPlain = 8 };

constexpr std::array<unsigned char, 256> kTraitOf = [] {
    std::array<unsigned char, 256> traits{};
    for (unsigned u = 0; u < traits.size(); ++u) {
        traits[u] = (u == u':' || u == u'=' || u == u'%' ? kSeparator : 0) |
                    ((u | 0x20) == u'b' ? kLetterB : 0) |
                    (u >= 0x80 || u == u'%' || u == u'\\' || u == u'\n' || u == u'\r'
                         ? kNotPlain
                         : 0) |
                    (isControlOrLineBreak(QChar(char16_t(u))) ? kControl : 0);
    }
    return traits;
}();

unsigned traitsOf(QStringView text) {
    unsigned traits = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        traits |= u < kTraitOf.size() ? kTraitOf[u] : kNotPlain | (isEscapedInLog(c) ? kControl : 0);
    }
    return traits;
}

}  // namespace

QString logSafeText(const QString& text) {
    // Masking leaves no trait that the text did not have ("***" has none).
    const unsigned traits = traitsOf(text);
    // First, while a held secret is still whole: the steps below cut addresses and values
    // at their own ends, which need not be the secret's.
    QString safe = (traits & kNotPlain) != 0 ? HeldSecrets::masked(text)
                                             : HeldSecrets::maskedPlainAscii(text);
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
