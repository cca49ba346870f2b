#pragma once

#include <chrono>
#include <vector>

#include <QRect>
#include <QString>
#include <QUrl>

#include "platform/platform.h"

namespace tolvex::test {

// Recording fakes of every platform service, installed for as long as the object lives.
// What each fake was asked is kept in `record()`, which the test reads.
class FakePlatform {
public:
    struct Shared {
        QString feedUrl;
        int updateChecks = 0;
        QString loginItemName;
        QString loginItemPath;
        bool loginItemEnabled = false;
        // Each enable (true) and disable (false) in order.
        std::vector<bool> loginItemChanges;
        std::vector<std::pair<QString, QRect>> shared;
        std::vector<QUrl> openedUrls;
        std::vector<QString> openedPaths;
        // How long each openPath runs, as a system opener does until its command ends.
        std::chrono::milliseconds openPathDuration{0};
        int openPathsEnded = 0;
        DeviceDetails device{QStringLiteral("Test Mac"), QStringLiteral("Mac14,2"),
                             QStringLiteral("14"),
                             QStringLiteral("0b7b7c0e-2f5c-4d55-9d0a-6c1c2a8e4f10")};
        PackageDetails package{QStringLiteral("Tolvex"), QStringLiteral("com.tolvex"),
                               QStringLiteral("1.0.3"), QStringLiteral("12")};
    };

    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    Shared& record() { return *_shared; }

private:
    std::shared_ptr<Shared> _shared;
};

}  // namespace tolvex::test
