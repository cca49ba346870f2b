/*
 * Implements the updater that only leads the user to a release page. setFeedUrl() keeps the feed
 * address when it is https and clears it otherwise. checkForUpdates() fetches that feed with a
 * client of its own, bounded to a record-sized reply, and parses it as an UpdateFeed. It hands the
 * release page to the shared system opener only once that page too passes the https check.
 */
#include "platform/linux_updater.h"

#include <exception>

#include "common/app_logger.h"
#include "common/error_text.h"
#include "common/json_reader.h"
#include "http/http_client.h"
#include "platform/linux_update_feed.h"

namespace tolvex {
namespace {

// Drops the user name and password before an address reaches the log.
QString forLog(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

// Feeds served as text/plain come back as a JSON string of their text.
Json feedJson(const Json& body) {
    // A string body is parsed again as JSON text; unparsable text throws, which the check reports
    // as an unreadable feed.
    return body.is_string() ? readJson(body.get_ref<const std::string&>()) : body;
}

// A feed is one small record.
HttpClient::Settings feedClientSettings() {
    return {.replyBound = reply_bounds::kRecord};
}

}  // namespace

LinuxUpdater::LinuxUpdater(SystemOpener& opener)
    : _opener(opener), _client(std::make_unique<HttpClient>(feedClientSettings())) {}

LinuxUpdater::~LinuxUpdater() = default;

QCoro::Task<> LinuxUpdater::setFeedUrl(QString feedUrl) {
    // StrictMode makes a malformed address invalid rather than repaired, so isHttpsAddress refuses
    // it.
    const QUrl url(feedUrl, QUrl::StrictMode);
    if (isHttpsAddress(url)) {
        _feedUrl = url;
    } else {
        _feedUrl.clear();
        AppLogger::warn(
            QStringLiteral("update feed refused: \"%1\" is not an https address").arg(forLog(url)));
    }
    co_return;
}

QCoro::Task<> LinuxUpdater::checkForUpdates() {
    if (_feedUrl.isEmpty()) {
        AppLogger::warn(QStringLiteral("update check skipped: no https update feed is set"));
        co_return;
    }
    // A copy keeps the request and the failure log on one address across the await, even if
    // setFeedUrl changes the member meanwhile.
    const QUrl feedUrl = _feedUrl;
    HttpRequestOptions request = HttpRequestOptions::get(feedUrl.toString(
        QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded));
    request.baseUrl = feedUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                          .toString(QUrl::FullyEncoded);
    UpdateFeed feed;
    try {
        const HttpResponse response = co_await _client->fetch(request);
        feed = UpdateFeed::fromJson(feedJson(response.body));
    } catch (const HttpFailure& failure) {
        AppLogger::warn(QStringLiteral("update check failed: %1").arg(failure.describe()));
        co_return;
    } catch (...) {
        AppLogger::warn(QStringLiteral("update check failed: the feed %1 is unreadable (%2)")
                            .arg(forLog(feedUrl), errorText(std::current_exception())));
        co_return;
    }
    // The release page gets the same strict parse and https check as the feed, so the feed cannot
    // make the opener open anything else.
    const QUrl releasePage(feed.releasePage, QUrl::StrictMode);
    if (!isHttpsAddress(releasePage)) {
        AppLogger::warn(
            QStringLiteral("update check: release page refused: \"%1\" is not an https address")
                .arg(forLog(releasePage)));
        co_return;
    }
    AppLogger::info(QStringLiteral("update check: version %1 is offered; opening %2")
                        .arg(feed.version, forLog(releasePage)));
    _opener.openUrl(releasePage);
}

}  // namespace tolvex
