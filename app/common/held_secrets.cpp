#include "common/held_secrets.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>

namespace tolvex {
namespace {

// A held value is compared as a form of its own: each of its characters as a text may carry it
// (escaped, encoded, in another case, with something hidden in between) reads as one
// character here, and the text is read the same way, so the two meet whatever form the text
// took.

// Characters a viewer does not show, and line breaks: passed over inside a value.
constexpr bool isHidden(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x00AD || (c >= 0x200B && c <= 0x200D) ||
           c == 0x2028 || c == 0x2029 || c == 0x2060 || c == 0xFEFF;
}

// Case does not count, nor whether a blank was form-encoded as "+".
constexpr std::array<char16_t, 128> kAsciiFold = [] {
    std::array<char16_t, 128> fold{};
    for (char16_t c = 0; c < fold.size(); ++c) {
        fold[c] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c == u'+' ? u' ' : c;
    }
    return fold;
}();

char16_t folded(char16_t c) {
    return c < 128 ? kAsciiFold[c] : QChar(c).toLower().unicode();
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if ((c | 0x20) >= u'a' && (c | 0x20) <= u'f') {
        return (c | 0x20) - u'a' + 10;
    }
    return -1;
}

// The ASCII character that the two hexadecimal digits at `at` stand for, or -1.
int hexCharacter(QStringView text, qsizetype at) {
    if (at + 1 >= text.size()) {
        return -1;
    }
    const int high = hexValue(text[at].unicode());
    const int low = hexValue(text[at + 1].unicode());
    return high < 0 || low < 0 || high > 7 ? -1 : high * 16 + low;
}

// The ASCII character that "%XX" at `at` encodes, or -1.
int percentEncoded(QStringView text, qsizetype at) {
    return text[at] == u'%' ? hexCharacter(text, at + 1) : -1;
}

struct Decoded {
    char16_t c;
    qsizetype next;
};

// The character of `text` that begins at `at` as held values are compared: "%XX" (and "%25XX",
// encoded twice) and the JSON escapes read as what they stand for, hidden characters and line
// breaks (raw or as "\n", "\r") passed over, folded. None at the end of the text.
std::optional<Decoded> decodeAt(QStringView text, qsizetype at) {
    while (at < text.size()) {
        char16_t c = text[at].unicode();
        qsizetype next = at + 1;
        if (const int byte = percentEncoded(text, at); byte >= 0) {
            // "%25" and two more digits: "%XX" encoded once more.
            const int twice = byte == u'%' ? hexCharacter(text, at + 3) : -1;
            c = char16_t(twice >= 0 ? twice : byte);
            next = at + (twice >= 0 ? 5 : 3);
        } else if (c == u'\\' && at + 1 < text.size()) {
            const char16_t escaped = text[at + 1].unicode();
            if (escaped == u'/' || escaped == u'\\' || escaped == u'"') {
                c = escaped;
                next = at + 2;
            } else if (escaped == u'n' || escaped == u'r') {
                at += 2;
                continue;
            } else if (escaped == u'u' && at + 5 < text.size()) {
                int unit = 0;
                for (qsizetype i = at + 2; i < at + 6 && unit >= 0; ++i) {
                    const int digit = hexValue(text[i].unicode());
                    unit = digit < 0 ? -1 : unit * 16 + digit;
                }
                if (unit >= 0) {
                    c = char16_t(unit);
                    next = at + 6;
                }
            }
        }
        if (isHidden(c)) {
            at = next;
            continue;
        }
        return Decoded{folded(c), next};
    }
    return std::nullopt;
}

std::u16string formOf(QStringView text) {
    std::u16string form;
    qsizetype at = 0;
    while (const std::optional<Decoded> d = decodeAt(text, at)) {
        form.push_back(d->c);
        at = d->next;
    }
    return form;
}

// The Base64 of `bytes` where it stands at each of the three places in a group of three bytes
// that an encoded text may put it: the characters that come from its bits alone, in the
// standard and the URL-safe alphabet.
std::vector<QString> base64Forms(const QByteArray& bytes) {
    std::vector<QString> forms;
    for (int before = 0; before < 3; ++before) {
        const QByteArray encoded =
            (QByteArray(before, '\0') + bytes).toBase64(QByteArray::OmitTrailingEquals);
        const qsizetype first = (8 * before + 5) / 6;
        const qsizetype last = 8 * (before + bytes.size()) / 6;
        const QByteArray core = encoded.mid(first, last - first);
        forms.push_back(QString::fromLatin1(core));
        QByteArray urlSafe = core;
        urlSafe.replace('+', '-').replace('/', '_');
        if (urlSafe != core) {
            forms.push_back(QString::fromLatin1(urlSafe));
        }
    }
    return forms;
}

// How far a held form is followed character by character in the tree: past it, one that has
// matched so far is compared on its own, and what matched of it is masked even when the rest
// differs (the first 64 characters of a secret are a secret).
constexpr std::size_t kTreeDepth = 64;
// Shorter forms would mask ordinary words.
constexpr std::size_t kShortestForm = 4;

// What masking reads: every form of every kept value, in a tree of their first kTreeDepth
// characters, and what lets a pass over a line skip most of it.
struct Snapshot {
    struct Node {
        // The children, sorted by character, in `children`.
        std::uint32_t childBegin = 0;
        std::uint32_t childCount = 0;
        // A form that ends here.
        bool endsForm = false;
        // The forms longer than kTreeDepth that pass through here, in `longForms`.
        int longForms = -1;
    };
    std::vector<Node> nodes;
    std::vector<std::pair<char16_t, std::uint32_t>> children;
    std::vector<std::vector<std::u16string>> longForms;
    // A character that can begin a form, as it stands in a text (before decoding).
    std::bitset<256> startsLatin1;
    bool startsBeyondLatin1 = false;
    // Two folded ASCII characters that follow each other somewhere in a form.
    std::bitset<128 * 128> pairs;
    std::size_t shortest = 0;

    std::optional<std::uint32_t> child(std::uint32_t node, char16_t c) const {
        const auto begin = children.begin() + nodes[node].childBegin;
        const auto end = begin + nodes[node].childCount;
        const auto found = std::lower_bound(begin, end, c, [](const auto& entry, char16_t key) {
            return entry.first < key;
        });
        if (found == end || found->first != c) {
            return std::nullopt;
        }
        return found->second;
    }

    bool mayStart(char16_t c) const {
        return c < 256 ? startsLatin1[c] : startsBeyondLatin1;
    }
};

std::shared_ptr<const Snapshot> snapshotOf(const QList<QString>& values) {
    std::vector<std::u16string> forms;
    for (const QString& value : values) {
        forms.push_back(formOf(value));
        for (const QString& encoded : base64Forms(value.toUtf8())) {
            forms.push_back(formOf(encoded));
        }
    }
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    std::erase_if(forms, [](const std::u16string& form) { return form.size() < kShortestForm; });

    auto snapshot = std::make_shared<Snapshot>();
    if (forms.empty()) {
        return snapshot;
    }
    // The tree, built with a list of children per node and laid out sorted afterwards.
    std::vector<std::vector<std::pair<char16_t, std::uint32_t>>> built(1);
    snapshot->nodes.resize(1);
    snapshot->shortest = forms.front().size();
    for (const std::u16string& form : forms) {
        snapshot->shortest = std::min(snapshot->shortest, form.size());
        std::uint32_t node = 0;
        const std::size_t depth = std::min(form.size(), kTreeDepth);
        for (std::size_t i = 0; i < depth; ++i) {
            auto& list = built[node];
            const auto found = std::find_if(list.begin(), list.end(),
                                            [&](const auto& entry) { return entry.first == form[i]; });
            if (found != list.end()) {
                node = found->second;
                continue;
            }
            const auto added = static_cast<std::uint32_t>(snapshot->nodes.size());
            list.emplace_back(form[i], added);
            snapshot->nodes.emplace_back();
            built.emplace_back();
            node = added;
        }
        Snapshot::Node& end = snapshot->nodes[node];
        if (form.size() <= kTreeDepth) {
            end.endsForm = true;
        } else {
            if (end.longForms < 0) {
                end.longForms = static_cast<int>(snapshot->longForms.size());
                snapshot->longForms.emplace_back();
            }
            snapshot->longForms[static_cast<std::size_t>(end.longForms)].push_back(
                form.substr(kTreeDepth));
        }
        for (std::size_t i = 0; i + 1 < form.size(); ++i) {
            if (form[i] < 128 && form[i + 1] < 128) {
                snapshot->pairs.set(std::size_t(form[i]) * 128 + form[i + 1]);
            }
        }
    }
    for (std::size_t node = 0; node < built.size(); ++node) {
        auto& list = built[node];
        std::sort(list.begin(), list.end());
        snapshot->nodes[node].childBegin = static_cast<std::uint32_t>(snapshot->children.size());
        snapshot->nodes[node].childCount = static_cast<std::uint32_t>(list.size());
        snapshot->children.insert(snapshot->children.end(), list.begin(), list.end());
    }
    for (char16_t c = 0; c < 256; ++c) {
        snapshot->startsLatin1[c] = c == u'%' || c == u'\\' || snapshot->child(0, folded(c)).has_value();
    }
    snapshot->startsBeyondLatin1 = std::any_of(
        built[0].begin(), built[0].end(), [](const auto& entry) { return entry.first >= 128; });
    return snapshot;
}

constexpr int kKinds = 4;

struct Kept {
    std::mutex mutex;
    // The values from the latest kept to the oldest, which goes first when full unless it is
    // the one of its kind held now.
    QList<QString> byAge;
    // The latest of each kind.
    std::array<QString, kKinds> held;
    std::shared_ptr<const Snapshot> snapshot = std::make_shared<Snapshot>();
    // Read without the lock: most lines are written before anything is held, or by tests.
    std::atomic<bool> any = false;
};

Kept& kept() {
    static Kept k;
    return k;
}

void keep(Kept& k, const QString& value) {
    k.byAge.removeOne(value);
    k.byAge.prepend(value);
    for (qsizetype at = k.byAge.size() - 1; k.byAge.size() > HeldSecrets::kMaxKept && at >= 0;
         --at) {
        if (std::find(k.held.begin(), k.held.end(), k.byAge.at(at)) == k.held.end()) {
            k.byAge.removeAt(at);
        }
    }
}

// Where the match of a held form that begins at `start` ends, or `start` when none begins
// there. The longest wins, so that a secret that holds another is masked whole.
qsizetype matchEnd(const Snapshot& snapshot, QStringView text, qsizetype start,
                   qsizetype shortestCutAtEnd) {
    std::uint32_t node = 0;
    qsizetype at = start;
    qsizetype end = start;
    std::size_t depth = 0;
    while (true) {
        const std::optional<Decoded> d = decodeAt(text, at);
        if (!d) {
            // The text ends inside a form: it was cut there.
            const Snapshot::Node& here = snapshot.nodes[node];
            if (depth >= std::size_t(shortestCutAtEnd) &&
                (here.childCount > 0 || here.longForms >= 0)) {
                end = text.size();
            }
            return end;
        }
        const std::optional<std::uint32_t> next = snapshot.child(node, d->c);
        if (!next) {
            return end;
        }
        node = *next;
        at = d->next;
        ++depth;
        if (snapshot.nodes[node].endsForm) {
            end = at;
        }
        if (depth == kTreeDepth) {
            break;
        }
    }
    const int longForms = snapshot.nodes[node].longForms;
    if (longForms < 0) {
        return end;
    }
    // Each longer form on its own, over the text read once as far as any of them goes.
    end = at;
    std::vector<Decoded> rest;
    for (const std::u16string& form : snapshot.longForms[std::size_t(longForms)]) {
        std::size_t matched = 0;
        for (; matched < form.size(); ++matched) {
            if (matched == rest.size()) {
                const std::optional<Decoded> d =
                    decodeAt(text, rest.empty() ? at : rest.back().next);
                if (!d) {
                    return text.size();
                }
                rest.push_back(*d);
            }
            if (rest[matched].c != form[matched]) {
                break;
            }
        }
        if (matched > 0) {
            end = std::max(end, rest[matched - 1].next);
        }
    }
    return end;
}

// Whether the text holds a character that decoding may read otherwise than as itself: only
// where it holds none can two characters side by side be taken for two of a form.
bool readsAsItStands(QStringView text) {
    unsigned special = 0;
    for (const QChar q : text) {
        const char16_t c = q.unicode();
        special |= unsigned(c >= 0x80) | unsigned(c == u'%') | unsigned(c == u'\\') |
                   unsigned(c == u'\n') | unsigned(c == u'\r');
    }
    return special == 0;
}

}  // namespace

void HeldSecrets::remember(Kind kind, const QString& secret) {
    if (secret.size() < kMinLength) {
        return;
    }
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    QString& held = k.held.at(static_cast<std::size_t>(kind));
    if (held == secret && k.byAge.value(0) == secret) {
        return;
    }
    held = secret;
    keep(k, secret);
    k.snapshot = snapshotOf(k.byAge);
    k.any = !k.byAge.isEmpty();
}

namespace {

QString maskedIn(const QString& text, qsizetype shortestCutAtEnd, bool plainAscii) {
    Kept& k = kept();
    if (!k.any) {
        return text;
    }
    std::shared_ptr<const Snapshot> snapshot;
    {
        std::lock_guard lock(k.mutex);
        snapshot = k.snapshot;
    }
    if (snapshot->nodes.empty()) {
        return text;
    }
    const Snapshot& s = *snapshot;
    const QStringView view(text);
    const qsizetype size = view.size();
    const char16_t* const units = reinterpret_cast<const char16_t*>(text.utf16());
    // Every match is at least this long, or runs to the end of the text.
    const auto shortest = static_cast<qsizetype>(s.shortest);
    const bool mayStride = shortest >= 2 && (plainAscii || readsAsItStands(view));
    QString out;
    qsizetype copied = 0;
    qsizetype at = 0;
    const auto tryAt = [&](qsizetype start) {
        const qsizetype end = matchEnd(s, view, start, shortestCutAtEnd);
        if (end == start) {
            return false;
        }
        out.append(view.sliced(copied, start - copied));
        out.append(u"***");
        at = copied = end;
        return true;
    };
    while (at < size) {
        // A match that begins anywhere in the next `shortest - 1` characters holds the two at
        // the end of them; where no form holds that pair, none begins there.
        if (mayStride && at + shortest <= size) {
            const char16_t a = kAsciiFold[units[at + shortest - 2]];
            const char16_t b = kAsciiFold[units[at + shortest - 1]];
            const qsizetype stop = at + shortest - 1;
            if (!s.pairs[std::size_t(a) * 128 + b]) {
                at = stop;
                continue;
            }
            bool matched = false;
            for (qsizetype start = at; start < stop && !matched; ++start) {
                matched = s.mayStart(units[start]) && tryAt(start);
            }
            if (!matched) {
                at = stop;
            }
            continue;
        }
        if (!(s.mayStart(units[at]) && tryAt(at))) {
            ++at;
        }
    }
    if (copied == 0) {
        return text;
    }
    out.append(view.sliced(copied));
    return out;
}

}  // namespace

QString HeldSecrets::masked(const QString& text, qsizetype shortestCutAtEnd) {
    return maskedIn(text, shortestCutAtEnd, false);
}

QString HeldSecrets::maskedPlainAscii(const QString& text) {
    return maskedIn(text, kMinLength, true);
}

void HeldSecrets::resetForTesting() {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    k.byAge.clear();
    k.held = {};
    k.snapshot = std::make_shared<Snapshot>();
    k.any = false;
}

}  // namespace tolvex
