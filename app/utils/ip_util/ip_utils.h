#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QUrl>
#include <qcoro/qcorotask.h>

#include "common/json.h"
#include "http/http_client.h"
#include "utils/ip_util/ip_model.h"

namespace tolvex {

// Finds the machine's public address, provider and location: up to three public geolocation
// services, then the service's own backend, one after the other until one gives an address.
// One per process, with an HTTP client of its own (not the backend's): no interceptors, 1 s to
// connect, send and receive, and 5 s for a whole request.
class IpUtils {
public:
    // Base addresses of the public services; build settings, product values by default.
    struct ServiceUrls {
        QUrl ipApiCo;  // asked twice, "/json/"
        QUrl geoIp;    // "/v1/ip/geo.json"
        QUrl ipApi;    // plain HTTP, "/json"
    };

    // For connecting, sending and receiving, each.
    static constexpr std::chrono::milliseconds kTimeout{1000};
    // For one request from start to end, however steadily a service drips its answer.
    static constexpr std::chrono::milliseconds kDeadline{5000};

    static IpUtils& instance();

    // Never fails: when no source answers usably the model keeps its start values. An answer
    // is usable only when every field fits the device header it goes into: an IP address, a
    // two-letter country code, names of one short line, coordinates on the globe; any other
    // counts as a failed source.
    QCoro::Task<IpModel> getIpInfo();

    static ServiceUrls serviceUrls();
    static void setServiceUrlsForTesting(ServiceUrls urls);
    static void setTimeoutForTesting(std::chrono::milliseconds timeout);

    IpUtils(const IpUtils&) = delete;
    IpUtils& operator=(const IpUtils&) = delete;

private:
    IpUtils();

    // The body of a 200 answer as a JSON object; none for another 2xx status. Throws for a
    // transport failure, a status outside 200 to 299 and a body that is not a JSON object.
    QCoro::Task<std::optional<Json>> _getJson(QUrl base, QString path);
    template <typename Reply>
    QCoro::Task<std::optional<IpModel>> _askService(QUrl base, QString path);

    std::unique_ptr<HttpClient> _client;
};

}  // namespace tolvex
