/*
 * Reads the product origin and own hosts from build-time macros, and refuses to compile without
 * either of them.
 */
#include "common/product_site.h"

#if !defined(TOLVEX_PRODUCT_ORIGIN) || !defined(TOLVEX_OWN_WEB_HOSTS)
#error "TOLVEX_PRODUCT_ORIGIN and TOLVEX_OWN_WEB_HOSTS (comma-separated) come from the build"
#endif

namespace tolvex {

QString ProductSite::origin() {
    return QString::fromUtf8(TOLVEX_PRODUCT_ORIGIN);
}

QStringList ProductSite::ownWebHosts() {
    // Empty pieces are dropped, so "a,,b," gives two hosts.
    return QString::fromUtf8(TOLVEX_OWN_WEB_HOSTS).split(u',', Qt::SkipEmptyParts);
}

}  // namespace tolvex
