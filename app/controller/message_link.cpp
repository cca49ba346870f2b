#include "controller/message_link.h"

#include <QUrlQuery>

#include "common/app_logger.h"
#include "common/global_data.h"
#include "common/product_site.h"
#include "platform/platform.h"

namespace tolvex {
namespace {

const QString kTokenKey = QStringLiteral("token");

// The token in place of the first "token" parameter (further ones go), else after the others.
// It is written percent-encoded, so a "+" or "&" in it reaches the page as it is.
void setToken(QUrl& url, const QString& token) {
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(token));
    QUrlQuery query(url);
    QList<std::pair<QString, QString>> items;
    bool placed = false;
    for (auto& [key, value] : query.queryItems(QUrl::FullyEncoded)) {
        if (key != kTokenKey) {
            items.append({key, value});
        } else if (!placed) {
            items.append({key, encoded});
            placed = true;
        }
    }
    if (!placed) {
        items.append({kTokenKey, encoded});
    }
    query.setQueryItems(items);
    url.setQuery(query);
}

}  // namespace

std::optional<QUrl> MessageLink::target(const QString& address, const QString& token,
                                        const QStringList& ownHosts) {
    // Strict parsing refuses what browsers and Qt would read differently, such as a backslash
    // before the host.
    QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    const QString host = url.host(QUrl::FullyEncoded);
    if (!url.isValid() || host.isEmpty() || (scheme != u"https" && scheme != u"http")) {
        return std::nullopt;
    }
    if (scheme == u"https" && ownHosts.contains(host) && !token.isEmpty()) {
        setToken(url, token);
    }
    return url;
}

void MessageLink::open(const QString& address) {
    const std::optional<QUrl> url = target(address, GlobalData::appData().token.value_or(QString()),
                                           ProductSite::ownWebHosts());
    if (!url) {
        AppLogger::warn(QStringLiteral("message page: the address is no web page; nothing opened"));
        return;
    }
    Platform::systemOpener().openUrl(*url);
}

}  // namespace tolvex
