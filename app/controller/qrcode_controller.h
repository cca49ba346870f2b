#pragma once

#include <chrono>
#include <memory>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/timer_source.h"

namespace tolvex {

// Sign-in by a code that the mobile app scans: asks the backend for a one-time code, shows its
// address, and asks every poll period whether a signed-in mobile app has approved it; once the
// backend names a user, the user controller signs in with the code's check token.
//
// The QR-code page puts it into the registry while it lives and removes it when it closes
// (onClose stops the poll). The page's views follow `changed()`: an empty url() is loading,
// "error" a failed request, anything else a code to scan; an expired code asks for a new one
// like a failed request does.
//
// The poll runs only while it has a code that can still be approved and its page is on screen:
// a reply that names a user, an expired code and the close step end it, a hidden page pauses it.
// One opening of the page signs in at most once, also when several checks are in flight.
class QrCodeController : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPollPeriod{2000};
    static inline const QString kErrorUrl = QStringLiteral("error");

    explicit QrCodeController(std::chrono::milliseconds pollPeriod = kPollPeriod,
                              std::shared_ptr<TimerSource> timers = TimerSource::eventLoop());
    ~QrCodeController() override;
    QrCodeController(const QrCodeController&) = delete;
    QrCodeController& operator=(const QrCodeController&) = delete;

    const QString& checkToken() const { return _checkToken; }
    const QString& url() const { return _url; }
    void setUrl(QString url);
    // The backend's word on the current code, from every check.
    bool isExpired() const { return _isExpired; }
    void setIsExpired(bool expired);
    // A failed request or an expired code: the page offers a new code.
    bool needsRefresh() const { return _url == kErrorUrl || _isExpired; }
    // Whether the poll's timer runs.
    bool isPolling() const { return _pollTimer && _pollTimer->isActive(); }

    // Requests a new code; when it arrives, the poll starts.
    void getData();
    // (Re)starts the poll with the current check token, the first check one period from now.
    void getCheckToken();
    // The page went off screen (another tab, a hidden window) or came back: a hidden page's
    // code is not polled, and the poll goes on when the page shows again.
    void setPageVisible(bool visible);

    void onClose();

signals:
    void changed();

private:
    QCoro::Task<> _requestCode();
    QCoro::Task<> _check(QString checkToken, std::shared_ptr<bool> signInStarted);
    void _stopPoll();
    void _updateTimer();

    QString _checkToken;
    QString _url;
    bool _isExpired = false;
    const std::chrono::milliseconds _pollPeriod;
    const std::shared_ptr<TimerSource> _timers;
    std::unique_ptr<ScheduledTimer> _pollTimer;
    // The current code can still be approved: the poll should run while the page shows.
    bool _pollWanted = false;
    bool _pageVisible = true;
    // Shared with the checks in flight, which may answer after the controller has gone.
    std::shared_ptr<bool> _signInStarted = std::make_shared<bool>(false);
};

}  // namespace tolvex
