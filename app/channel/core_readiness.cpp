/*
 * Probes a started core's controller over HTTP and repeats the probe until the controller answers,
 * the probes fail too often, time runs out or the watch calls the wait off. waitForCoreReady loops
 * over probeCore and checks the Watch callbacks before and after each probe. Between probes it
 * either sleeps the fixed interval or, while the started core is not yet seen at its address,
 * polls through _awaitAddress with doubling steps, so the next probe goes out as soon as the core
 * binds. Each wait works from a copy of the settings taken when it begins.
 */
#include "channel/core_readiness.h"

#include <algorithm>
#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include "common/app_logger.h"
#include "common/delete_later.h"
#include "common/network_managers.h"

namespace tolvex {

// The controller is taken by value, so the coroutine frame holds its own copy across every
// suspension.
QCoro::Task<bool> CoreReadiness::probeCore(CoreControllerSettings controller) const {
    // A client of its own per probe: nothing pooled from an earlier probe can answer for it.
    const NetworkManagerHandle manager = NetworkManagers::make();
    if (!manager) {
        co_return false;  // the app's network work has ended
    }
    manager->setProxy(QNetworkProxy::NoProxy);
    // With the default connectTimeout of 800 ms, a transfer in which no byte moves for 800 ms is
    // aborted by the manager itself.
    manager->setTransferTimeout(static_cast<int>(_settings.connectTimeout.count()));
    QNetworkRequest request(controller.uri(QStringLiteral("/version")));
    // Asks the controller to close the connection after its reply, so the probe leaves no open
    // connection behind.
    request.setRawHeader(QByteArrayLiteral("connection"), QByteArrayLiteral("close"));
    const auto headers = controller.headers();
    for (auto header = headers.cbegin(); header != headers.cend(); ++header) {
        request.setRawHeader(header.key(), header.value());
    }
    const DeleteLaterPtr<QNetworkReply> reply(manager->get(request));
    const std::chrono::milliseconds answerTimeout = _settings.answerTimeout;
    // False when the reply has not finished within answerTimeout, even if bytes are still
    // arriving.
    const bool finished = co_await qCoro(reply.get()).waitForFinished(answerTimeout);
    if (!finished) {
        // Stops the request so that it does not run on after the probe has given up on it.
        reply->abort();
        AppLogger::core(
            QStringLiteral("Core probe: no answer within %1 ms").arg(answerTimeout.count()),
            AppLogLevel::debug);
        co_return false;
    }
    // The body is read and discarded; only the status decides the result.
    reply->readAll();
    // An invalid attribute converts to 0, which is the case when no HTTP answer came (refused or
    // broken connection); the log line then shows the network error instead.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        AppLogger::core(
            QStringLiteral("Core probe: ") +
                (status == 0 ? reply->errorString() : QStringLiteral("HTTP %1").arg(status)),
            AppLogLevel::debug);
    }
    co_return status == 200;
}

QCoro::Task<bool> CoreReadiness::waitForCoreReady(CoreControllerSettings controller,
                                                  Watch watch) const {
    using Clock = std::chrono::steady_clock;
    // Settings are copied into the frame before the first suspension, and every later step uses
    // this copy.
    const Settings settings = _settings;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + settings.deadline;
    int failedProbes = 0;
    while (Clock::now() < deadline) {
        if (watch.gone()) {
            co_return false;
        }
        // Short-circuit order matters: stillRuns is awaited only once holdsAddress has agreed, so
        // nothing is asked of the remote host while the local check still says no. An unset
        // callback counts as agreement.
        const bool held = (!watch.holdsAddress || watch.holdsAddress()) &&
                          (!watch.stillRuns || co_await watch.stillRuns());
        if (held) {
            const bool up = co_await probeCore(controller);
            // An answer that comes after the core reported its end is someone else's.
            if (watch.gone()) {
                co_return false;
            }
            // An answer counts only if a core that runs elsewhere is still reported running after
            // it, since the address may have changed hands during the probe.
            if (up && (!watch.stillRuns || co_await watch.stillRuns())) {
                co_return true;
            }
        } else {
            AppLogger::core(QStringLiteral("Core probe: the started core does not hold its "
                                           "ports yet; not asking ") +
                                controller.uri(QString()).authority(),
                            AppLogLevel::debug);
        }
        // Every round that did not return counts as failed: no answer, a status other than 200, or
        // an address not yet held.
        ++failedProbes;
        // Both conditions are needed. With the defaults (3000 ms grace, limit 6, 500 ms interval),
        // six quick failures inside the first 3000 ms do not end the wait; the first failure
        // counted after 3000 ms does.
        if (Clock::now() - start > settings.failedProbeGrace &&
            failedProbes >= settings.failedProbeLimit) {
            co_return false;
        }
        // A probe that was answered wrongly waits its turn, and so does a core elsewhere; one
        // that was never sent to this process's own core goes out once it is seen listening.
        if (held || !watch.holdsAddress) {
            co_await QCoro::sleepFor(settings.probeInterval);
        } else {
            co_await _awaitAddress(watch, settings.probeInterval);
        }
    }
    // The deadline passed with no accepted answer.
    co_return false;
}

QCoro::Task<> CoreReadiness::_awaitAddress(const Watch& watch,
                                           std::chrono::milliseconds pause) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + pause;
    // At least 1 ms, so that doubling always grows the step, even from an addressRecheck of zero.
    std::chrono::milliseconds step = std::max(_settings.addressRecheck, std::chrono::milliseconds(1));
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        // Never sleeps past the end of the pause. With addressRecheck 5 and a 500 ms pause, the
        // sleeps are 5, 10, 20, 40, 80 and 160 ms, then about the remaining 185 ms.
        co_await QCoro::sleepFor(std::min(step, std::chrono::ceil<std::chrono::milliseconds>(end - now)));
        // Returning early lets the caller send its probe at once instead of waiting out the pause.
        if (watch.gone() || watch.holdsAddress()) {
            co_return;
        }
        step *= 2;
    }
}

}  // namespace tolvex
