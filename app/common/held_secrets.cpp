#include "common/held_secrets.h"

#include <algorithm>
#include <mutex>

#include <QList>
#include <QUrl>

namespace tolvex {
namespace {

struct Kept {
    std::mutex mutex;
    // Longest first, so that a secret that holds another is masked whole. Handed out by
    // copy, which Qt shares until the list changes.
    QList<QString> values;
    // The same values from the latest kept to the oldest, which goes first when full.
    QList<QString> byAge;
};

Kept& kept() {
    static Kept k;
    return k;
}

void keep(Kept& k, const QString& value) {
    k.byAge.removeOne(value);
    k.byAge.prepend(value);
    if (k.byAge.size() > HeldSecrets::kMaxKept) {
        k.byAge.removeLast();
    }
    QList<QString> values = k.byAge;
    std::stable_sort(values.begin(), values.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    k.values = std::move(values);
}

}  // namespace

void HeldSecrets::remember(const QString& secret) {
    if (secret.size() < kMinLength) {
        return;
    }
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    keep(k, secret);
    if (encoded != secret) {
        keep(k, encoded);
    }
}

QString HeldSecrets::masked(const QString& text) {
    QList<QString> values;
    {
        Kept& k = kept();
        std::lock_guard lock(k.mutex);
        values = k.values;
    }
    QString out = text;
    for (const QString& value : values) {
        if (out.contains(value)) {
            out.replace(value, QStringLiteral("***"));
        }
    }
    return out;
}

void HeldSecrets::resetForTesting() {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    k.values.clear();
    k.byAge.clear();
}

}  // namespace tolvex
