#include "http/http_client.h"

#include <stdexcept>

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

// Watches one transfer through its three phases and aborts it when a phase runs out of time,
// remembering which, so that the abort is reported as that time-out.
class TransferWatch : public QObject {
public:
    enum class Phase { connecting, sending, receiving };

    TransferWatch(QNetworkReply* reply, HttpClient::Settings settings, bool hasBody)
        : QObject(reply), _reply(reply), _settings(std::move(settings)), _uploaded(!hasBody) {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] {
            _expired = _phase;
            _reply->abort();
        });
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
        connect(reply, &QNetworkReply::metaDataChanged, this,
                [this] { advance(Phase::receiving); });
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this] { advance(Phase::receiving); });
        // A followed redirect is a new request, which connects anew.
        connect(reply, &QNetworkReply::redirected, this, [this] {
            _phase = Phase::connecting;
            arm();
        });
        connect(reply, &QNetworkReply::sslErrors, this,
                [this](const QList<QSslError>& errors) { _sslErrors = errors; });
        connect(reply, &QNetworkReply::finished, &_timer, &QTimer::stop);
        arm();
    }

    std::optional<Phase> expired() const { return _expired; }
    const QList<QSslError>& sslErrors() const { return _sslErrors; }

private:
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

    QNetworkReply* _reply;
    const HttpClient::Settings _settings;
    QTimer _timer;
    Phase _phase = Phase::connecting;
    bool _uploaded;
    std::optional<Phase> _expired;
    QList<QSslError> _sslErrors;
};

HttpFailure timeoutFailure(TransferWatch::Phase phase, const HttpRequestOptions& options,
                           const HttpClient::Settings& settings) {
    const QString origin = options.origin();
    switch (phase) {
        case TransferWatch::Phase::connecting:
            return HttpFailure(HttpFailureKind::connectionTimeout, options,
                               QStringLiteral("Connecting to %1 timed out after %2.")
                                   .arg(origin, durationText(settings.connectTimeout)));
        case TransferWatch::Phase::sending:
            return HttpFailure(HttpFailureKind::sendTimeout, options,
                               QStringLiteral("Sending the request to %1 timed out after %2.")
                                   .arg(origin, durationText(settings.sendTimeout)));
        case TransferWatch::Phase::receiving:
            break;
    }
    return HttpFailure(HttpFailureKind::receiveTimeout, options,
                       QStringLiteral("%1 did not answer within %2.")
                           .arg(origin, durationText(settings.receiveTimeout)));
}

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

HttpResponse readResponse(QNetworkReply& reply, const HttpRequestOptions& options) {
    HttpResponse response;
    response.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        response.headers.append(name, value);
    }
    const QByteArray bytes = reply.readAll();
    if (!isJsonContentType(response.headers.value("content-type").value_or(QByteArray()))) {
        response.body = bytes.toStdString();
        return response;
    }
    if (bytes.isEmpty()) {
        return response;
    }
    try {
        response.body = readJson(std::string_view(bytes.constData(), bytes.size()));
    } catch (const JsonReadError& e) {
        throw HttpFailure(HttpFailureKind::unknown, options,
                          QStringLiteral("The answer from %1 is %2.")
                              .arg(options.origin(), QString::fromUtf8(e.what())),
                          std::nullopt, HttpFailureCause::formatError);
    }
    return response;
}

}  // namespace

HttpClient::HttpClient(Settings settings)
    : _settings(std::move(settings)), _manager(std::make_unique<QNetworkAccessManager>()) {}

HttpClient::~HttpClient() {
    *_alive = false;
    abortAll();
}

void HttpClient::addInterceptor(std::unique_ptr<HttpInterceptor> interceptor) {
    _interceptors.push_back(std::move(interceptor));
}

void HttpClient::abortAll() {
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
    } catch (const HttpFailure& e) {
        failure = e;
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
    throw *failure;
}

QCoro::Task<HttpResponse> HttpClient::transfer(HttpRequestOptions options) {
    QNetworkRequest request(options.url());
    // Another origin would receive our headers, so a redirect is followed only within ours.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto& [name, value] : options.headers.fields()) {
        request.setRawHeader(name, value);
    }
    QByteArray body;
    if (options.body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        body = QByteArray::fromStdString(options.body->dump());
    }
    const DeleteLaterPtr<QNetworkReply> reply(
        options.body ? _manager->sendCustomRequest(request, options.method, body)
                     : _manager->sendCustomRequest(request, options.method));
    // Copied: the request keeps the time-outs it started with.
    const Settings settings = _settings;
    auto* watch = new TransferWatch(reply.get(), settings, options.body.has_value());
    co_await reply.get();

    if (const auto phase = watch->expired()) {
        throw timeoutFailure(*phase, options, settings);
    }
    if (reply->error() == QNetworkReply::InsecureRedirectError) {
        HttpResponse redirect = readResponse(*reply, options);
        throw HttpFailure(HttpFailureKind::badResponse, options,
                          QStringLiteral("%1 redirected the request to another origin, which is "
                                         "not followed.")
                              .arg(options.origin()),
                          std::move(redirect));
    }
    if (endedWithoutAnswer(*reply)) {
        throw transportFailure(*reply, *watch, options);
    }
    HttpResponse response = readResponse(*reply, options);
    if (!settings.acceptEveryStatus && (response.status < 200 || response.status > 299)) {
        const int status = response.status;
        throw HttpFailure(
            HttpFailureKind::badResponse, options,
            QStringLiteral("%1 answered with HTTP status %2.").arg(options.origin()).arg(status),
            std::move(response));
    }
    co_return response;
}

}  // namespace tolvex
