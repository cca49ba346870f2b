#include "common/held_secrets.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <mutex>
#include <utility>

#include <QList>
#include <QUrl>

namespace tolvex {
namespace {

// What masking reads: the values longest first, so that a secret that holds another is masked
// whole, and the first characters they begin with. Every line the app writes is scanned once,
// and only where one of them begins is a value compared.
struct Snapshot {
    QList<QString> values;
    std::bitset<0x10000> firsts;
};

constexpr int kKinds = 4;

struct Kept {
    std::mutex mutex;
    // The values from the latest kept to the oldest, which goes first when full unless it is
    // the one of its kind held now.
    QList<QString> byAge;
    // The latest of each kind, and its percent-encoded form.
    std::array<std::pair<QString, QString>, kKinds> held;
    std::shared_ptr<const Snapshot> snapshot;
    // Read without the lock: most lines are written before anything is held, or by tests.
    std::atomic<bool> any = false;
};

Kept& kept() {
    static Kept k;
    return k;
}

bool heldNow(const Kept& k, const QString& value) {
    return std::any_of(k.held.begin(), k.held.end(), [&value](const auto& pair) {
        return pair.first == value || pair.second == value;
    });
}

void keep(Kept& k, const QString& value) {
    k.byAge.removeOne(value);
    k.byAge.prepend(value);
    for (qsizetype at = k.byAge.size() - 1; k.byAge.size() > HeldSecrets::kMaxKept && at >= 0;
         --at) {
        if (!heldNow(k, k.byAge.at(at))) {
            k.byAge.removeAt(at);
        }
    }
}

void takeSnapshot(Kept& k) {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->values = k.byAge;
    std::stable_sort(snapshot->values.begin(), snapshot->values.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& value : snapshot->values) {
        snapshot->firsts.set(value.front().unicode());
    }
    k.snapshot = std::move(snapshot);
    k.any = !k.byAge.isEmpty();
}

}  // namespace

void HeldSecrets::remember(Kind kind, const QString& secret) {
    if (secret.size() < kMinLength) {
        return;
    }
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    k.held.at(static_cast<std::size_t>(kind)) = {secret, encoded};
    keep(k, secret);
    if (encoded != secret) {
        keep(k, encoded);
    }
    takeSnapshot(k);
}

QString HeldSecrets::masked(const QString& text) {
    Kept& k = kept();
    if (!k.any) {
        return text;
    }
    std::shared_ptr<const Snapshot> snapshot;
    {
        std::lock_guard lock(k.mutex);
        snapshot = k.snapshot;
    }
    const QStringView view(text);
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = 0; at < view.size();) {
        if (!snapshot->firsts[view[at].unicode()]) {
            ++at;
            continue;
        }
        const QStringView rest = view.sliced(at);
        const auto found =
            std::find_if(snapshot->values.begin(), snapshot->values.end(),
                         [rest](const QString& value) { return rest.startsWith(value); });
        if (found == snapshot->values.end()) {
            ++at;
            continue;
        }
        out.append(view.sliced(copied, at - copied));
        out.append(u"***");
        at += found->size();
        copied = at;
    }
    if (copied == 0) {
        return text;
    }
    out.append(view.sliced(copied));
    return out;
}

void HeldSecrets::resetForTesting() {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    k.byAge.clear();
    k.held = {};
    takeSnapshot(k);
}

}  // namespace tolvex
