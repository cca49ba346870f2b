/*
 * Builds and holds the one backend HttpClient and maps its results for callers. The constructor
 * reads the stored tuning and the resolver's current endpoint, installs the authorisation,
 * failover and retry interceptors in that order, and follows endpoint changes through a weak
 * pointer. Requests go through _send, which turns an HttpFailure into a logged ApiError whose text
 * _extractErrorMessage picks; rawGet bypasses that mapping. Test hooks replace the tuning and drop
 * the instance.
 */
#include "http/app_http.h"

#include "common/app_logger.h"
#include "http/api_failover_interceptor.h"
#include "http/auth_interceptor.h"
#include "services/api_endpoint_resolver.h"

namespace tolvex {

namespace {

// The tuning lives beside the instance, so setTuningForTesting affects the next instance built and
// not one that already exists.
struct Instance {
    std::unique_ptr<AppHttp> http;
    AppHttpTuning tuning;
};

Instance& instance() {
    static Instance state;
    return state;
}

}  // namespace

AppHttp& AppHttp::getInstance() {
    Instance& state = instance();
    // The instance is built on first use, with whatever tuning is stored at that moment.
    if (!state.http) {
        state.http.reset(new AppHttp());
    }
    return *state.http;
}

AppHttp::AppHttp() {
    const AppHttpTuning& tuning = instance().tuning;
    _client = std::make_shared<HttpClient>(HttpClient::Settings{
        .baseUrl = ApiEndpointResolver::current(),
        .connectTimeout = tuning.connectTimeout,
        .sendTimeout = tuning.sendTimeout,
        .receiveTimeout = tuning.receiveTimeout,
    });
    HttpClient& http = *_client;
    AppLogger::http(QStringLiteral("backend client created for ") + http.baseUrl(),
                    AppLogLevel::debug);
    http.addInterceptor(std::make_unique<AuthInterceptor>());
    // Failover and retry hold references to the same client that owns them, so they cannot outlive
    // it.
    http.addInterceptor(std::make_unique<ApiFailoverInterceptor>(http));
    http.addInterceptor(std::make_unique<RetryInterceptor>(http, tuning.retry));
    ApiEndpointResolver::addListener(
        [weak = std::weak_ptr<HttpClient>(_client)](const QString& url) {
            if (const std::shared_ptr<HttpClient> client = weak.lock()) {
                client->setBaseUrl(url);
                AppLogger::http(QStringLiteral("backend client now sends to ") + url);
            }
        });
}

AppHttp::~AppHttp() = default;

const QString& AppHttp::baseUrl() const {
    return _client->baseUrl();
}

QCoro::Task<Json> AppHttp::postRaw(QString path, Json data, bool replayable, ReplyBound bound) {
    HttpRequestOptions request = HttpRequestOptions::post(path, std::move(data));
    request.replyBound = bound;
    _withReplayable(request, replayable);
    HttpResponse response =
        co_await _send(std::move(request), QStringLiteral("POST raw request failed: "));
    co_return std::move(response.body);
}

QCoro::Task<HttpResponse> AppHttp::rawGet(QString path, ReplyBound bound) {
    // Keeps the client alive for as long as the request runs.
    const std::shared_ptr<HttpClient> client = _client;
    HttpRequestOptions request = HttpRequestOptions::get(path);
    request.replyBound = bound;
    co_return co_await client->fetch(std::move(request));
}

void AppHttp::_withReplayable(HttpRequestOptions& request, bool replayable) {
    if (replayable) {
        request.extra.insert(QString::fromLatin1(ApiFailoverInterceptor::kReplayableKey), true);
    }
}

QString AppHttp::_extractErrorMessage(const HttpFailure& failure) {
    if (const auto& response = failure.response()) {
        const Json& body = response->body;
        if (body.is_object()) {
            const auto msg = body.find("msg");
            // A msg that is missing, empty or not a string falls through to the failure's own
            // message.
            if (msg != body.end() && msg->is_string() &&
                !msg->get_ref<const std::string&>().empty()) {
                return json::fromUtf8(msg->get_ref<const std::string&>());
            }
        } else if (body.is_string() && !body.get_ref<const std::string&>().empty()) {
            return json::fromUtf8(body.get_ref<const std::string&>());
        }
    }
    return failure.message();
}

QCoro::Task<HttpResponse> AppHttp::_send(HttpRequestOptions request, QString failureLine) {
    // The shared copy keeps the client alive across the await, even if resetForTesting drops the
    // instance.
    const std::shared_ptr<HttpClient> client = _client;
    // The path is copied before the request moves into fetch, for the log line.
    const QString path = request.path;
    try {
        co_return co_await client->fetch(std::move(request));
    } catch (const HttpFailure& failure) {
        AppLogger::httpError(failureLine + path, failure.describe());
        throw ApiError(_extractErrorMessage(failure),
                       failure.cause() == HttpFailureCause::tooLarge
                           ? ApiError::Reason::answerTooLarge
                           : ApiError::Reason::other);
    }
}

void AppHttp::setTuningForTesting(AppHttpTuning tuning) {
    instance().tuning = std::move(tuning);
}

void AppHttp::resetForTesting() {
    instance().http.reset();
    instance().tuning = AppHttpTuning();
}

}  // namespace tolvex
