#include "http/http_client.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include "common/delete_later.h"
#include "common/json_reader.h"

namespace tolvex {
namespace {

QString durationText(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) {
        return QStringLiteral("%1 s").arg(duration.count() / 1000);
    }
    return QStringLiteral("%1 ms").arg(duration.count());
}

bool isJsonContentType(const QByteArray& contentType) {
    const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json");
}

QString sizeText(qint64 bytes) {
    constexpr qint64 kibibyte = 1024;
    constexpr qint64 mebibyte = 1024 * kibibyte;
    if (bytes % mebibyte == 0) {
        return QStringLiteral("%1 MiB").arg(bytes / mebibyte);
    }
    if (bytes % kibibyte == 0) {
        return QStringLiteral("%1 KiB").arg(bytes / kibibyte);
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

// What Qt may hold of an answer before we take it: small, so that an answer that is cut off
// at the bound never sat in memory twice over.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
// Beyond this a body of unknown length is given room for the whole bound (see take()).
constexpr qint64 kGrowAtOnceBytes = 1024 * 1024;

// Watches one transfer and aborts it when a phase or the whole transfer runs out of time, or
// when its answer grows beyond the bound, remembering why, so that the abort is reported as
// that and not as cancelled. It takes the answer's body as it arrives, which is where the bound
// is kept.
class TransferWatch : public QObject {
public:
    enum class Phase { connecting, sending, receiving };

    // `deadlineLeft`: what is left of the deadline, which the redirects before spent part of.
    TransferWatch(QNetworkReply* reply, HttpClient::Settings settings, qint64 maxBytes,
                  bool hasBody, std::chrono::milliseconds deadlineLeft)
        : QObject(reply),
          _reply(reply),
          _settings(std::move(settings)),
          _maxBytes(maxBytes),
          _uploaded(!hasBody) {
        _reply->setReadBufferSize(kReadBufferBytes);
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] { cut(Cut::phaseTimeout); });
        _deadline.setSingleShot(true);
        connect(&_deadline, &QTimer::timeout, this, [this] { cut(Cut::deadline); });
        connect(reply, &QNetworkReply::encrypted, this, [this] { advance(Phase::sending); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (sent > 0) {
                _uploaded = sent >= total;
                advance(_uploaded ? Phase::receiving : Phase::sending);
            }
        });
        // Emitted once the head is out; a body may still be on its way.
        connect(reply, &QNetworkReply::requestSent, this,
                [this] { advance(_uploaded ? Phase::receiving : Phase::sending); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            _headSeen = true;
            advance(Phase::receiving);
            refuseAnnouncedLength();
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] { take(); });
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this] { advance(Phase::receiving); });
        connect(reply, &QNetworkReply::sslErrors, this,
                [this](const QList<QSslError>& errors) { _sslErrors = errors; });
        connect(reply, &QNetworkReply::finished, &_timer, &QTimer::stop);
        connect(reply, &QNetworkReply::finished, &_deadline, &QTimer::stop);
        _deadline.start(deadlineLeft);
        arm();
    }

    const QList<QSslError>& sslErrors() const { return _sslErrors; }

    // The answer's body: what was taken as it arrived and what is left in the reply.
    QByteArray takeBody() {
        take();
        _body.squeeze();
        return std::move(_body);
    }

    // Why the watch aborted the transfer, as the failure to report; none when it did not.
    std::optional<HttpFailure> failure(const HttpRequestOptions& options) const {
        const QString origin = options.origin();
        switch (_cut) {
            case Cut::none:
                return std::nullopt;
            case Cut::tooLarge:
                return HttpFailure(HttpFailureKind::unknown, options,
                                   QStringLiteral("The answer from %1 is longer than %2, more "
                                                  "than any answer the app reads.")
                                       .arg(origin, sizeText(_maxBytes)),
                                   std::nullopt, HttpFailureCause::tooLarge);
            case Cut::deadline:
                return HttpFailure(kindOf(_cutPhase), options,
                                   QStringLiteral("The request to %1 did not complete within %2.")
                                       .arg(origin, durationText(_settings.deadline)));
            case Cut::phaseTimeout:
                break;
        }
        switch (_cutPhase) {
            case Phase::connecting:
                return HttpFailure(HttpFailureKind::connectionTimeout, options,
                                   QStringLiteral("Connecting to %1 timed out after %2.")
                                       .arg(origin, durationText(_settings.connectTimeout)));
            case Phase::sending:
                return HttpFailure(HttpFailureKind::sendTimeout, options,
                                   QStringLiteral("Sending the request to %1 timed out after %2.")
                                       .arg(origin, durationText(_settings.sendTimeout)));
            case Phase::receiving:
                break;
        }
        // Qt reads an answer's head whole before it tells of any of it, and holds no more than
        // its read buffer: a longer head stalls where the client cannot see it.
        if (!_headSeen) {
            return HttpFailure(HttpFailureKind::receiveTimeout, options,
                               QStringLiteral("%1 sent no answer within %2, or one whose head is "
                                              "longer than the %3 the app reads.")
                                   .arg(origin, durationText(_settings.receiveTimeout),
                                        sizeText(kReadBufferBytes)));
        }
        return HttpFailure(HttpFailureKind::receiveTimeout, options,
                           QStringLiteral("%1 did not answer within %2.")
                               .arg(origin, durationText(_settings.receiveTimeout)));
    }

private:
    enum class Cut { none, phaseTimeout, deadline, tooLarge };

    static HttpFailureKind kindOf(Phase phase) {
        switch (phase) {
            case Phase::connecting:
                return HttpFailureKind::connectionTimeout;
            case Phase::sending:
                return HttpFailureKind::sendTimeout;
            case Phase::receiving:
                break;
        }
        return HttpFailureKind::receiveTimeout;
    }

    // Moves to `phase` (never back) and restarts the clock: progress in a phase starts its
    // time-out again.
    void advance(Phase phase) {
        if (phase > _phase) {
            _phase = phase;
        }
        arm();
    }

    void arm() {
        if (_reply->isFinished()) {
            return;
        }
        switch (_phase) {
            case Phase::connecting:
                _timer.start(_settings.connectTimeout);
                break;
            case Phase::sending:
                _timer.start(_settings.sendTimeout);
                break;
            case Phase::receiving:
                _timer.start(_settings.receiveTimeout);
                break;
        }
    }

    void refuseAnnouncedLength() {
        const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid()) {
            return;
        }
        if (length.toLongLong() > _maxBytes) {
            cut(Cut::tooLarge);
        } else {
            _body.reserve(length.toLongLong());
        }
    }

    // Checked before taking, so that what is held never passes the bound.
    void take() {
        if (_cut != Cut::none) {
            return;
        }
        if (_body.size() + _reply->bytesAvailable() > _maxBytes) {
            _body = QByteArray();
            cut(Cut::tooLarge);
            return;
        }
        // A body of unknown length that passes its first mebibyte gets room for the whole bound
        // at once: growing step by step may copy it, holding it twice for a moment. Room that
        // is never written is never resident.
        if (_body.capacity() < _maxBytes &&
            _body.size() + _reply->bytesAvailable() > kGrowAtOnceBytes) {
            _body.reserve(_maxBytes);
        }
        _body += _reply->readAll();
    }

    // Set before the abort: the awaiting coroutine resumes inside it, and the abort's own
    // signals may still move the phase on.
    void cut(Cut why) {
        if (_cut != Cut::none || _reply->isFinished()) {
            return;
        }
        _cut = why;
        _cutPhase = _phase;
        _reply->abort();
    }

    QNetworkReply* _reply;
    const HttpClient::Settings _settings;
    const qint64 _maxBytes;
    QTimer _timer;
    QTimer _deadline;
    Phase _phase = Phase::connecting;
    bool _uploaded;
    // Whether the head of the answer has come.
    bool _headSeen = false;
    Cut _cut = Cut::none;
    Phase _cutPhase = Phase::connecting;
    QByteArray _body;
    QList<QSslError> _sslErrors;
};

// A failure below HTTP: the transfer ended without a usable answer.
HttpFailure transportFailure(const QNetworkReply& reply, const TransferWatch& watch,
                             const HttpRequestOptions& options) {
    const QString origin = options.origin();
    switch (reply.error()) {
        case QNetworkReply::OperationCanceledError:
            return HttpFailure(HttpFailureKind::cancelled, options,
                               QStringLiteral("The request to %1 was cancelled.").arg(origin));
        case QNetworkReply::SslHandshakeFailedError:
            if (!watch.sslErrors().isEmpty()) {
                return HttpFailure(HttpFailureKind::badCertificate, options,
                                   QStringLiteral("The certificate of %1 was rejected: %2")
                                       .arg(origin, watch.sslErrors().first().errorString()));
            }
            break;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return HttpFailure(
                HttpFailureKind::connectionError, options,
                QStringLiteral("Could not connect to %1: %2").arg(origin, reply.errorString()));
        default:
            break;
    }
    return HttpFailure(
        HttpFailureKind::unknown, options,
        QStringLiteral("The connection to %1 failed: %2").arg(origin, reply.errorString()),
        std::nullopt, HttpFailureCause::exception);
}

// Qt reports some statuses as errors too; those below 200 of its error codes are the ones
// without an HTTP answer behind them.
bool endedWithoutAnswer(const QNetworkReply& reply) {
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError) {
        return false;
    }
    const bool hasStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    return !hasStatus || error < QNetworkReply::ContentAccessDenied;
}

HttpResponse readResponse(QNetworkReply& reply, TransferWatch& watch,
                          const HttpRequestOptions& options, const ReplyBound& bound) {
    HttpResponse response;
    response.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        response.headers.append(name, value);
    }
    const QByteArray bytes = watch.takeBody();
    if (!isJsonContentType(response.headers.value("content-type").value_or(QByteArray()))) {
        response.body = bytes.toStdString();
        return response;
    }
    if (bytes.isEmpty()) {
        return response;
    }
    try {
        response.body = readJson(std::string_view(bytes.constData(), bytes.size()), bound.values,
                                 bound.listEntries);
    } catch (const JsonReadError& e) {
        // Valid JSON, perhaps, only more of it than any answer of this request may hold.
        if (e.tooLarge()) {
            throw HttpFailure(HttpFailureKind::unknown, options,
                              QStringLiteral("The answer from %1 holds %2, more than any answer "
                                             "the app reads.")
                                  .arg(options.origin(), QString::fromStdString(e.reason())),
                              std::nullopt, HttpFailureCause::tooLarge);
        }
        throw HttpFailure(HttpFailureKind::unknown, options,
                          QStringLiteral("The answer from %1 is %2.")
                              .arg(options.origin(), QString::fromUtf8(e.what())),
                          std::nullopt, HttpFailureCause::formatError);
    }
    return response;
}

// Where a redirect answer sends the request; none for any other answer.
std::optional<QUrl> redirectTarget(const QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant location = reply.attribute(QNetworkRequest::RedirectionTargetAttribute);
    const bool redirects =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirects || !location.isValid()) {
        return std::nullopt;
    }
    return reply.url().resolved(location.toUrl());
}

QString originOf(const QUrl& url) {
    return url
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString();
}

// One request of a transfer: the first, or one a redirect asked for.
struct Hop {
    QUrl url;
    QByteArray method;
    bool withBody;

    Hop redirectedTo(const QUrl& target, int status) const {
        // As browsers do: a 303 asks for a GET, and a POST moved by 301 or 302 becomes one.
        const bool asGet = (status == 303 && method != "HEAD") ||
                           ((status == 301 || status == 302) && method == "POST");
        return asGet ? Hop{target, QByteArrayLiteral("GET"), false} : Hop{target, method, withBody};
    }
};

}  // namespace

HttpClient::HttpClient(Settings settings)
    : _settings(std::move(settings)), _manager(NetworkManagers::make()) {}

HttpClient::~HttpClient() {
    *_alive = false;
    abortAll();
}

void HttpClient::addInterceptor(std::unique_ptr<HttpInterceptor> interceptor) {
    _interceptors.push_back(std::move(interceptor));
}

void HttpClient::abortAll() {
    if (!_manager) {
        return;
    }
    for (QNetworkReply* reply : _manager->findChildren<QNetworkReply*>()) {
        reply->abort();
    }
}

QCoro::Task<HttpResponse> HttpClient::fetch(HttpRequestOptions options) {
    const std::shared_ptr<bool> alive = _alive;
    if (options.baseUrl.isEmpty()) {
        options.baseUrl = _settings.baseUrl;
    }
    std::optional<HttpFailure> failure;
    try {
        for (const auto& interceptor : _interceptors) {
            options = co_await interceptor->onRequest(std::move(options));
            if (!*alive) {
                throw HttpFailure(HttpFailureKind::cancelled, options,
                                  QStringLiteral("The request was cancelled."));
            }
        }
        co_return co_await transfer(options);
    } catch (HttpFailure& e) {
        // Moved, not copied: the failure may carry a whole answer.
        failure = std::move(e);
    } catch (const std::logic_error& e) {
        failure.emplace(HttpFailureKind::unknown, options, QString::fromUtf8(e.what()),
                        std::nullopt, HttpFailureCause::programmingError);
    } catch (const std::exception& e) {
        failure.emplace(HttpFailureKind::unknown, options, QString::fromUtf8(e.what()),
                        std::nullopt, HttpFailureCause::exception);
    }
    for (std::size_t i = 0; *alive && i < _interceptors.size(); ++i) {
        ErrorStep step = co_await _interceptors[i]->onError(std::move(*failure));
        if (step.isResolved()) {
            co_return std::move(step.response());
        }
        failure.emplace(std::move(step.failure()));
    }
    throw std::move(*failure);
}

QCoro::Task<HttpResponse> HttpClient::transfer(HttpRequestOptions options) {
    if (!_manager) {
        throw HttpFailure(HttpFailureKind::cancelled, options,
                          QStringLiteral("The request to %1 was not sent: the app has ended its "
                                         "network work.")
                              .arg(options.origin()));
    }
    // Copied: the request keeps the time-outs it started with.
    const Settings settings = _settings;
    const ReplyBound bound = options.replyBound.value_or(settings.replyBound);
    QDeadlineTimer deadline(settings.deadline);
    // Redirects are followed here, not by Qt, so that each one is a request of ours: Qt's own
    // following resends to a server that closes its connections more often than it counts,
    // and ends a POST's chain as an unknown error.
    Hop hop{options.url(), options.method, options.body.has_value()};
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest request(hop.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : options.headers.fields()) {
            request.setRawHeader(name, value);
        }
        QByteArray body;
        if (hop.withBody) {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/json"));
            body = QByteArray::fromStdString(options.body->dump());
        }
        const DeleteLaterPtr<QNetworkReply> reply(
            hop.withBody ? _manager->sendCustomRequest(request, hop.method, body)
                         : _manager->sendCustomRequest(request, hop.method));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(deadline.remainingTimeAsDuration(), std::chrono::nanoseconds(0)));
        auto* watch = new TransferWatch(reply.get(), settings, bound.bytes, hop.withBody, left);
        co_await reply.get();

        if (std::optional<HttpFailure> cut = watch->failure(options)) {
            throw std::move(*cut);
        }
        if (endedWithoutAnswer(*reply)) {
            throw transportFailure(*reply, *watch, options);
        }
        const std::optional<QUrl> next = redirectTarget(*reply);
        if (!next) {
            HttpResponse response = readResponse(*reply, *watch, options, bound);
            if (!settings.acceptEveryStatus && (response.status < 200 || response.status > 299)) {
                const int status = response.status;
                throw HttpFailure(HttpFailureKind::badResponse, options,
                                  QStringLiteral("%1 answered with HTTP status %2.")
                                      .arg(options.origin())
                                      .arg(status),
                                  std::move(response));
            }
            co_return response;
        }
        HttpResponse redirect = readResponse(*reply, *watch, options, bound);
        // Another origin would receive our headers.
        if (originOf(*next) != originOf(hop.url)) {
            throw HttpFailure(HttpFailureKind::badResponse, options,
                              QStringLiteral("%1 redirected the request to another origin, which "
                                             "is not followed.")
                                  .arg(options.origin()),
                              std::move(redirect));
        }
        // Each redirect that is followed sends the request again, its body included.
        if (redirects == kMaxRedirects) {
            throw HttpFailure(HttpFailureKind::badResponse, options,
                              QStringLiteral("%1 redirected the request more than %2 times; it "
                                             "was not sent again.")
                                  .arg(options.origin())
                                  .arg(kMaxRedirects),
                              std::move(redirect));
        }
        hop = hop.redirectedTo(*next, redirect.status);
    }
}

}  // namespace tolvex
