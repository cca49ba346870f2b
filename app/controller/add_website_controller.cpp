/*
 * Checks a typed website before it enters the mode's site list. Blank text, a text that is no host
 * name, and an entry already listed each show a toast and leave the list unchanged. An accepted
 * name goes in trimmed, at the front.
 */
#include "controller/add_website_controller.h"

#include <algorithm>

#include <QUrl>

#include "common/host_name.h"
#include "common/navigation_root.h"
#include "common/toast.h"
#include "generated/l10n.h"

namespace tolvex {

AddWebsiteController::AddWebsiteController()
    : SplitListController(&AppData::bypassSiteList, &AppData::routeSiteList) {}

bool AddWebsiteController::isWebsite(const QString& trimmed) {
    // toAce refuses what is no domain at all and gives the ASCII form of the rest, which the
    // host-name rule then checks label by label.
    const QByteArray ascii = QUrl::toAce(trimmed);
    // An empty result means toAce refused the text; a non-ASCII name is checked by its punycode
    // (xn--) form.
    return !ascii.isEmpty() && isHostName(QString::fromLatin1(ascii));
}

bool AddWebsiteController::addWeb(const QString& text) {
    const QString site = text.trimmed();
    if (site.isEmpty()) {
        Toast::show(S::of(NavigationRoot::context()).theWebsiteCannotBeEmpty());
        return false;
    }
    if (!isWebsite(site)) {
        Toast::show(S::of(NavigationRoot::context()).websiteMustBeAHostName());
        return false;
    }
    const std::vector<QString>& list = websites();
    // Ignores letter case and the blanks around older entries, so " Example.com" already listed
    // blocks "example.com".
    const bool listed = std::any_of(list.begin(), list.end(), [&site](const QString& entry) {
        return entry.trimmed().compare(site, Qt::CaseInsensitive) == 0;
    });
    if (listed) {
        Toast::show(S::of(NavigationRoot::context()).theRecordAlreadyExists());
        return false;
    }
    return insertFirst(site);
}

void AddWebsiteController::remove(const QString& text) {
    removeFirst(text);
}

}  // namespace tolvex
