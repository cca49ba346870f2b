/*
 * Implements each backend operation as one fixed call on the AppHttp singleton, choosing POST or
 * GET, the path, whether failover may replay it, and the answer bound. post and get unwrap the
 * envelope into a typed record, while postRaw returns the answer untouched. Three operations add
 * work after the call: login checks that the token fits a header and registers it, getWebToken
 * registers its token, and getNodeConfig takes the configuration out of either answer shape.
 */
#include "http/app_api.h"

#include <string>

#include "common/held_secrets.h"
#include "http/app_http.h"
#include "http/auth_interceptor.h"
#include "http/http_headers.h"

namespace tolvex {
namespace {

// These are passed as the replayable flag: kReplayable lets failover replay a POST on another
// endpoint, and kOnce does not.
constexpr bool kReplayable = true;
constexpr bool kOnce = false;

using reply_bounds::kList;
using reply_bounds::kNodeConfig;
using reply_bounds::kNodeList;
using reply_bounds::kRecord;

AppHttp& http() {
    return AppHttp::getInstance();
}

QString invalidNodeConfig() {
    return QStringLiteral("Invalid node config response");
}

// The "config" object of `object`, or nullptr.
Json* configIn(Json& object) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto config = object.find("config");
    // A "config" that is present but is not an object counts as absent.
    return config != object.end() && config->is_object() ? &*config : nullptr;
}

// The node configuration in a raw answer of "/vpn/node/config/v5" (see getNodeConfig), moved
// out of it: a configuration can be megabytes long.
Json nodeConfigOf(Json answer) {
    // Anything other than an object, for example an array or null, is rejected before the envelope
    // check.
    if (!answer.is_object()) {
        throw ApiError(invalidNodeConfig());
    }
    // An envelope holds the configuration in its data; an answer without one holds it itself.
    Json holder = std::move(answer);
    // The presence of "data" alone selects the envelope path. A null data becomes a null Json
    // through value_or, which configIn rejects, so the call fails as invalid.
    if (holder.contains("data")) {
        BaseResp<Json> envelope = BaseResp<Json>::fromJson(std::move(holder));
        if (!envelope.isSuccess()) {
            // A failed envelope throws its msg, or the empty text when there is no msg.
            throw ApiError(envelope.msg.value_or(QString()));
        }
        holder = std::move(envelope.data).value_or(Json());
    }
    if (Json* config = configIn(holder)) {
        return std::move(*config);
    }
    throw ApiError(invalidNodeConfig());
}

}  // namespace

QCoro::Task<WebTokenData> AppApi::getWebToken() {
    // Only an empty object is sent, and kOnce keeps failover from replaying the request.
    WebTokenData links = co_await http().post<WebTokenData>(QStringLiteral("/web/user/token"),
                                                            Json::object(), kOnce, kRecord);
    // The links carry it, and a browser's warning may quote a link where no key names it.
    if (links.token) {
        HeldSecrets::remember(HeldSecrets::Kind::webToken, *links.token);
    }
    co_return links;
}

QCoro::Task<Json> AppApi::reportUserTraffic(Json body) {
    // The AppHttp task is returned directly rather than awaited, so this is a plain function and
    // the body moves straight into the request.
    return http().post<Json>(QStringLiteral("/v1/user/report_traffic"), std::move(body), kOnce,
                             kRecord);
}

QCoro::Task<VpnNodeList> AppApi::getNodeList(Json body) {
    return http().post<VpnNodeList>(QStringLiteral("/v2/vpn/node/list"), std::move(body),
                                    kReplayable, kNodeList);
}

QCoro::Task<Json> AppApi::reportConnTelemetry(Json body) {
    return http().postRaw(QStringLiteral("/v1/user/report_conn_telemetry"), std::move(body), kOnce,
                          kRecord);
}

QCoro::Task<Json> AppApi::getNodeAuth(Json body) {
    return http().postRaw(QStringLiteral("/v1/vpn/node/auth"), std::move(body), kReplayable,
                          kRecord);
}

QCoro::Task<Json> AppApi::getNodeConfig(Json body) {
    Json answer = co_await http().postRaw(QStringLiteral("/vpn/node/config/v5"), std::move(body),
                                          kReplayable, kNodeConfig);
    // The raw answer is awaited first so that nodeConfigOf can check either shape; its ApiError
    // carries the backend's msg.
    co_return nodeConfigOf(std::move(answer));
}

QCoro::Task<Json> AppApi::getKillSwitchConfig(Json body) {
    return http().postRaw(QStringLiteral("/v1/killswitch/config"), std::move(body), kReplayable,
                          kRecord);
}

QCoro::Task<MessageData> AppApi::getMessage() {
    // GETs take no replayable flag, because failover may replay them by their method.
    return http().get<MessageData>(QStringLiteral("/v1/message"), kList);
}

QCoro::Task<UserData> AppApi::getUserInfo() {
    return http().get<UserData>(QStringLiteral("/v1/user"), kRecord);
}

QCoro::Task<UserSession> AppApi::getUserSession() {
    return http().get<UserSession>(QStringLiteral("/v1/user/user_session"), kList);
}

QCoro::Task<UserData> AppApi::login(Json body) {
    // A sign-in is sent once, so failover never replays it.
    UserData user = co_await http().post<UserData>(QStringLiteral("/v1/user/login"),
                                                   std::move(body), kOnce, kRecord);
    // The token goes into the header of every later request.
    if (user.token && !AuthInterceptor::isSendableToken(*user.token)) {
        throw JsonTypeError("data.token",
                            "a text that can stand in a header, at most " +
                                std::to_string(AuthInterceptor::kMaxTokenLength) + " characters",
                            isPrintableHeaderValue(*user.token)
                                ? "a longer text"
                                : "a line break, control or non-ASCII character");
    }
    // Only a token that passed the check reaches this point and is remembered.
    if (user.token) {
        HeldSecrets::remember(HeldSecrets::Kind::sessionToken, *user.token);
    }
    co_return user;
}

QCoro::Task<FreeTime> AppApi::getFreeTime(Json body) {
    return http().post<FreeTime>(QStringLiteral("/v1/user/get_free_time"), std::move(body), kOnce,
                                 kRecord);
}

QCoro::Task<UpdateModel> AppApi::updateVersion(Json body) {
    return http().post<UpdateModel>(QStringLiteral("/v1/app/version"), std::move(body), kOnce,
                                    kRecord);
}

QCoro::Task<Json> AppApi::getLoginQrCode() {
    // Like getWebToken, the QR request sends an empty object and is never replayed.
    return http().post<Json>(QStringLiteral("/v1/getLoginQrCode"), Json::object(), kOnce, kRecord);
}

QCoro::Task<Json> AppApi::checkLoginQrCode(Json body) {
    return http().post<Json>(QStringLiteral("/v1/checkLoginQrCode"), std::move(body), kOnce,
                             kRecord);
}

QCoro::Task<Json> AppApi::enterCode(Json body) {
    return http().post<Json>(QStringLiteral("/v2/user/enter_share_code"), std::move(body), kOnce,
                             kRecord);
}

QCoro::Task<Json> AppApi::kickOut(Json body) {
    return http().post<Json>(QStringLiteral("/v1/user/kick_device"), std::move(body), kOnce,
                             kRecord);
}

QCoro::Task<Json> AppApi::forgot(Json body) {
    return http().post<Json>(QStringLiteral("/v1/user/forget_password"), std::move(body), kOnce,
                             kRecord);
}

QCoro::Task<Json> AppApi::sendCode(Json body) {
    return http().post<Json>(QStringLiteral("/v1/send_email_code"), std::move(body), kOnce,
                             kRecord);
}

}  // namespace tolvex
