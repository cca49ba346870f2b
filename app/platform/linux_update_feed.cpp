/*
 * Reads the update feed's two required text keys through a field table, and checks that an address
 * is absolute https with a host.
 */
#include "platform/linux_update_feed.h"

#include <tuple>

#include "model/json_fields.h"

namespace tolvex {

UpdateFeed UpdateFeed::fromJson(const Json& object) {
    static const auto fields =
        std::make_tuple(json::requiredField("version", &UpdateFeed::version),
                        json::requiredField("releasePage", &UpdateFeed::releasePage));
    return json::readRecord(object, fields);
}

bool isHttpsAddress(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

}  // namespace tolvex
