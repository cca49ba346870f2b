#include "utils/ip_util/ip_utils.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

#include "common/app_logger.h"
#include "utils/ip_util/geo_ip_data.h"
#include "utils/ip_util/ip_api_co_data.h"
#include "utils/ip_util/ip_api_data.h"

namespace tolvex {
namespace {

std::chrono::milliseconds& currentTimeout() {
    static std::chrono::milliseconds timeout = IpUtils::kTimeout;
    return timeout;
}

IpUtils::ServiceUrls& currentServiceUrls() {
    static IpUtils::ServiceUrls urls{
        QUrl(QStringLiteral(TOLVEX_GEOIP_SERVICE_1_URL)),
        QUrl(QStringLiteral(TOLVEX_GEOIP_SERVICE_2_URL)),
        QUrl(QStringLiteral(TOLVEX_GEOIP_SERVICE_3_URL)),
    };
    return urls;
}

QUrl withPath(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString basePath = url.path();
    if (basePath.endsWith(u'/')) {
        basePath.chop(1);
    }
    url.setPath(basePath + path);
    return url;
}

class LookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

IpModel toModel(const IpApiCoData& reply) {
    return {reply.ip,
            reply.region,
            reply.org,
            reply.country,
            reply.countryCode,
            reply.city,
            reply.latitude.value_or(0),
            reply.longitude.value_or(0)};
}

// This service gives the coordinates as texts, and no region or city.
double coordinate(const std::optional<QString>& text) {
    bool ok = false;
    const double value = text ? text->toDouble(&ok) : 0;
    return ok && std::isfinite(value) ? value : 0;
}

IpModel toModel(const GeoIpData& reply) {
    return {reply.ip,          QString(), reply.organizationName,     reply.country,
            reply.countryCode, QString(), coordinate(reply.latitude), coordinate(reply.longitude)};
}

IpModel toModel(const IpApiData& reply) {
    return {reply.query,           reply.regionName,     reply.isp,
            reply.country,         reply.countryCode,    reply.city,
            reply.lat.value_or(0), reply.lon.value_or(0)};
}

bool hasNoAddress(const IpModel& model) {
    return model.ip.has_value() && model.ip->isEmpty();
}

// A later public step fails without a word.
QCoro::Task<std::optional<IpModel>> quietly(QCoro::Task<std::optional<IpModel>> step) {
    try {
        co_return co_await std::move(step);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

}  // namespace

IpUtils::IpUtils() = default;

IpUtils& IpUtils::instance() {
    // Never destroyed: the client must not outlive the application object at exit.
    static IpUtils* const one = new IpUtils();
    return *one;
}

IpUtils::ServiceUrls IpUtils::serviceUrls() {
    return currentServiceUrls();
}

void IpUtils::setServiceUrlsForTesting(ServiceUrls urls) {
    currentServiceUrls() = std::move(urls);
}

void IpUtils::setTimeoutForTesting(std::chrono::milliseconds timeout) {
    currentTimeout() = timeout;
}

QCoro::Task<IpModel> IpUtils::getIpInfo() {
    const ServiceUrls urls = serviceUrls();
    IpModel model;

    try {
        const std::optional<IpModel> first =
            co_await _askService<IpApiCoData>(withPath(urls.ipApiCo, QStringLiteral("/json/")));
        if (first) {
            model = *first;
        }
    } catch (const std::exception& error) {
        AppLogger::warn(QStringLiteral("ip lookup ipify failed: ") +
                        QString::fromUtf8(error.what()));
    }

    if (hasNoAddress(model)) {
        const std::optional<IpModel> second = co_await quietly(
            _askService<IpApiCoData>(withPath(urls.ipApiCo, QStringLiteral("/json/"))));
        model = second.value_or(model);
    }
    if (hasNoAddress(model)) {
        const std::optional<IpModel> third = co_await quietly(
            _askService<GeoIpData>(withPath(urls.geoIp, QStringLiteral("/v1/ip/geo.json"))));
        model = third.value_or(model);
    }
    if (hasNoAddress(model)) {
        const std::optional<IpModel> fourth =
            co_await quietly(_askService<IpApiData>(withPath(urls.ipApi, QStringLiteral("/json"))));
        model = fourth.value_or(model);
    }
    co_return model;
}

template <typename Reply>
QCoro::Task<std::optional<IpModel>> IpUtils::_askService(QUrl url) {
    const std::optional<Json> body = co_await _getJson(url);
    if (!body) {
        co_return std::nullopt;
    }
    co_return toModel(Reply::fromJson(*body));
}

QCoro::Task<std::optional<Json>> IpUtils::_getJson(QUrl url) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const std::chrono::milliseconds timeout = currentTimeout();
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // The reply may still be inside its own finished signal when this resumes, so it goes later.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        co_await _client.get(request), [](QNetworkReply* done) { done->deleteLater(); });

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    const std::string where = url.toString().toStdString();
    if (status == 0) {
        if (reply->error() == QNetworkReply::OperationCanceledError) {
            throw LookupError("no answer from " + where + " within " +
                              std::to_string(timeout.count()) + " ms");
        }
        throw LookupError(reply->errorString().toStdString());
    }
    if (status < 200 || status > 299) {
        throw LookupError(where + " answered HTTP " + std::to_string(status));
    }
    if (status != 200) {
        co_return std::nullopt;
    }
    const Json body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    if (!body.is_object()) {
        throw LookupError("the answer of " + where + " is not a JSON object");
    }
    co_return body;
}

}  // namespace tolvex
