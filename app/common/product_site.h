#pragma once

#include <QString>
#include <QStringList>

namespace tolvex {

// The service's web presence as the build sets it (TOLVEX_PRODUCT_ORIGIN, TOLVEX_OWN_WEB_HOSTS):
// the product site's HTTPS origin, and the hosts that count as the service's own.
class ProductSite {
public:
    ProductSite() = delete;

    // "https://host", without a trailing slash.
    static QString origin();
    // Lower-case host names, the origin's among them. Only pages on these hosts are handed the
    // session token.
    static QStringList ownWebHosts();
};

}  // namespace tolvex
