/*
 * Finds the public address and location by asking sources in a fixed order: first the first public
 * service, with failures logged. While the model's address is still the empty start value, it asks
 * the same service again, then the second and the third quietly, and last the backend. Each public
 * answer goes through _getJson, the reply type's fromJson, toModel and checked, so a body of the
 * wrong shape or an unfit field throws and the source counts as failed. The timeout and service
 * addresses live in function-local statics that tests may replace.
 */
#include "utils/ip_util/ip_utils.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/app_logger.h"
#include "http/app_http.h"
#include "model/device_fields.h"
#include "utils/ip_util/geo_ip_data.h"
#include "utils/ip_util/ip_api_co_data.h"
#include "utils/ip_util/ip_api_data.h"
#include "utils/ip_util/my_geo_ip_data.h"

namespace tolvex {
namespace {

// Read only when a client is built, so a new value needs the fresh client that
// setTimeoutForTesting makes.
std::chrono::milliseconds& currentTimeout() {
    static std::chrono::milliseconds timeout = IpUtils::kTimeout;
    return timeout;
}

// Filled from build-time macros on first use.
IpUtils::ServiceUrls& currentServiceUrls() {
    static IpUtils::ServiceUrls urls{
        QUrl(QStringLiteral(TOLVEX_GEOIP_SERVICE_1_URL)),
        QUrl(QStringLiteral(TOLVEX_GEOIP_SERVICE_2_URL)),
        QUrl(QStringLiteral(TOLVEX_GEOIP_SERVICE_3_URL)),
    };
    return urls;
}

// Thrown for an unusable answer; getIpInfo catches it like any other failure.
class LookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service's "org" becomes the model's provider; absent coordinates become 0.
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
    // Example: "48.85" gives 48.85; an absent text, or one that is no finite number, gives 0.
    const double value = text ? text->toDouble(&ok) : 0;
    return ok && std::isfinite(value) ? value : 0;
}

IpModel toModel(const GeoIpData& reply) {
    // Empty texts, not absent ones, stand for region and city.
    return {reply.ip,          QString(), reply.organizationName,     reply.country,
            reply.countryCode, QString(), coordinate(reply.latitude), coordinate(reply.longitude)};
}

IpModel toModel(const IpApiData& reply) {
    // The address comes from "query" and the region from "regionName".
    return {reply.query,           reply.regionName,     reply.isp,
            reply.country,         reply.countryCode,    reply.city,
            reply.lat.value_or(0), reply.lon.value_or(0)};
}

IpModel toModel(const MyGeoIpDataData& data) {
    return {data.ip,
            data.region,
            data.isp,
            data.country,
            data.countryCode,
            data.city,
            data.lat.value_or(0),
            data.lon.value_or(0)};
}

// What makes an answer unfit to describe this device, or none: an address that is no IP
// address, a country code that is not two letters, a name longer than a short line or on more
// than one, coordinates off the globe (device_fields).
std::optional<std::string> unfitField(const IpModel& model) {
    using namespace device_fields;
    // The checks run in order, and the first unfit field is the one reported.
    if (!isFitAddress(model.ip)) {
        return "an \"ip\" that is no IP address";
    }
    if (!isFitCountryCode(model.countryCode)) {
        return "a country code that is not two letters";
    }
    const std::pair<const char*, const std::optional<QString>*> names[] = {
        {"region", &model.region},
        {"provider", &model.isp},
        {"country", &model.country},
        {"city", &model.city}};
    for (const auto& [name, text] : names) {
        if (!isFitName(*text)) {
            return std::string("a ") + name + " longer than " + std::to_string(kMaxNameLength) +
                   " characters or not on one line";
        }
    }
    if (!isOnGlobe(model.latitude, model.longitude)) {
        return "coordinates off the globe";
    }
    return std::nullopt;
}

// The model when it is fit for the device descriptor; throws for one that is not.
IpModel checked(IpModel model, const QString& source) {
    if (const std::optional<std::string> unfit = unfitField(model)) {
        throw LookupError("the answer of " + source.toStdString() + " holds " + *unfit);
    }
    return model;
}

// Only a present but empty address counts. The start value is one; a source's absent "ip" is not,
// and so it ends the chain.
bool hasNoAddress(const IpModel& model) {
    return model.ip.has_value() && model.ip->isEmpty();
}

// A later public step fails without a word.
QCoro::Task<std::optional<IpModel>> quietly(QCoro::Task<std::optional<IpModel>> step) {
    // Any std::exception, from a transport failure to an unfit field, becomes none, and the caller
    // keeps its model.
    try {
        co_return co_await std::move(step);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

std::unique_ptr<HttpClient> makeClient() {
    // The timeout is read now; the deadline comes straight from kDeadline and tests cannot change
    // it.
    const std::chrono::milliseconds timeout = currentTimeout();
    return std::make_unique<HttpClient>(HttpClient::Settings{
        .baseUrl = {},
        .connectTimeout = timeout,
        .sendTimeout = timeout,
        .receiveTimeout = timeout,
        .deadline = IpUtils::kDeadline,
        .replyBound = reply_bounds::kRecord,
    });
}

// For the warning line: a failed request as log lines name it, anything else by its text.
QString errorText(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const HttpFailure*>(&error)) {
        return failure->describe();
    }
    return QString::fromUtf8(error.what());
}

}  // namespace

IpUtils::IpUtils() : _client(makeClient()) {}

IpUtils& IpUtils::instance() {
    // Never destroyed: the client must not outlive the application object at exit.
    static IpUtils* const one = new IpUtils();
    return *one;
}

// A copy. getIpInfo takes one at its start, so a change made during a lookup reaches only the next
// one.
IpUtils::ServiceUrls IpUtils::serviceUrls() {
    return currentServiceUrls();
}

void IpUtils::setServiceUrlsForTesting(ServiceUrls urls) {
    currentServiceUrls() = std::move(urls);
}

void IpUtils::setTimeoutForTesting(std::chrono::milliseconds timeout) {
    currentTimeout() = timeout;
    // The client holds the old timeout, so it is rebuilt here.
    instance()._client = makeClient();
}

QCoro::Task<IpModel> IpUtils::getIpInfo() {
    const ServiceUrls urls = serviceUrls();
    IpModel model;

    try {
        const std::optional<IpModel> first =
            co_await _askService<IpApiCoData>(urls.ipApiCo, QStringLiteral("/json/"));
        if (first) {
            // A 2xx status other than 200 gives none and leaves the start model.
            model = *first;
        }
    } catch (const std::exception& error) {
        AppLogger::warn(QStringLiteral("ip lookup ipify failed: ") + errorText(error));
    }

    if (hasNoAddress(model)) {
        const std::optional<IpModel> second =
            co_await quietly(_askService<IpApiCoData>(urls.ipApiCo, QStringLiteral("/json/")));
        // A failed step keeps the model from before.
        model = second.value_or(model);
    }
    if (hasNoAddress(model)) {
        const std::optional<IpModel> third =
            co_await quietly(_askService<GeoIpData>(urls.geoIp, QStringLiteral("/v1/ip/geo.json")));
        model = third.value_or(model);
    }
    if (hasNoAddress(model)) {
        const std::optional<IpModel> fourth =
            co_await quietly(_askService<IpApiData>(urls.ipApi, QStringLiteral("/json")));
        model = fourth.value_or(model);
    }
    if (hasNoAddress(model)) {
        try {
            // Goes through the app's own HTTP client with a bare path, not through this class's
            // client.
            const HttpResponse response =
                co_await AppHttp::getInstance().rawGet(QStringLiteral("/v1/geoIp"));
            if (response.status == 200) {
                const MyGeoIpData reply = MyGeoIpData::fromJson(response.body);
                // An absent code is no success either.
                if (reply.code == 0) {
                    // Without data, every text is absent.
                    model = checked(toModel(reply.data.value_or(MyGeoIpDataData())),
                                    QStringLiteral("the backend's /v1/geoIp"));
                }
            }
        } catch (const std::exception& error) {
            // Logs a transport failure, anything fromJson throws and an unfit location alike.
            AppLogger::warn(QStringLiteral("ip lookup geoIp failed: ") + errorText(error));
        }
    }
    co_return model;
}

template <typename Reply>
QCoro::Task<std::optional<IpModel>> IpUtils::_askService(QUrl base, QString path) {
    // Names the source in error messages as base address plus path.
    const QString source = base.toString() + path;
    const std::optional<Json> body = co_await _getJson(std::move(base), std::move(path));
    if (!body) {
        co_return std::nullopt;
    }
    // checked throws for an unfit answer, which the caller's catch or quietly turns into a failed
    // source.
    co_return checked(toModel(Reply::fromJson(*body)), source);
}

QCoro::Task<std::optional<Json>> IpUtils::_getJson(QUrl base, QString path) {
    HttpRequestOptions request = HttpRequestOptions::get(std::move(path));
    request.baseUrl = base.toString();
    // Set on every request, though a GET carries no body.
    request.headers.set("Content-Type", "application/json");
    HttpResponse response = co_await _client->fetch(request);
    // Only 200 counts as an answer; another 2xx status gives none.
    if (response.status != 200) {
        co_return std::nullopt;
    }
    if (!response.body.is_object()) {
        throw LookupError("the answer of " + request.url().toString().toStdString() +
                          " is not a JSON object");
    }
    co_return std::move(response.body);
}

}  // namespace tolvex
