#pragma once

#include <memory>

#include <QUrl>
#include <qcoro/qcorotask.h>

#include "platform/platform.h"

namespace tolvex {

class HttpClient;

// The updater of this build, which cannot install anything: a check reads the update feed
// (the format is UpdateFeed's) over https and opens the release page it names, also https,
// through the system opener; the user downloads the new version there. Nothing is ever
// downloaded or run by the app. Addresses of any other kind, a check without a feed, a failed
// read and an unreadable feed are logged and open nothing.
class LinuxUpdater final : public Updater {
public:
    // `opener` must outlive the updater; both sit in one PlatformServices.
    explicit LinuxUpdater(SystemOpener& opener);
    ~LinuxUpdater() override;

    // An address that is not https is refused and leaves no feed set.
    QCoro::Task<> setFeedUrl(QString feedUrl) override;
    QCoro::Task<> checkForUpdates() override;

private:
    SystemOpener& _opener;
    std::unique_ptr<HttpClient> _client;
    QUrl _feedUrl;
};

}  // namespace tolvex
