#pragma once

#include <qcoro/qcorotask.h>

#include "common/json.h"
#include "model/free_time.h"
#include "model/message_data.h"
#include "model/update_model.h"
#include "model/user_data.h"
#include "model/user_session.h"
#include "model/vpn_node_list.h"
#include "model/web_token_data.h"

namespace tolvex {

// The backend's operations, one fixed call each on AppHttp. Bodies are JSON objects that the
// caller builds; nothing is added to them. Every operation fails as AppHttp does: ApiError with
// the text to show, or JsonTypeError for an answer of the wrong shape.
//
// "Replayable" operations may be replayed on another endpoint by failover although they are
// POSTs; GETs may be by their method.
//
// Each operation bounds its answer by the largest real answer of its kind (reply_bounds): one
// record, a list, the node list, a node's configuration. A larger answer fails as unreadable.
class AppApi {
public:
    AppApi() = delete;

    // POST "/web/user/token" with {}; the log masks the web token from then on.
    static QCoro::Task<WebTokenData> getWebToken();
    // POST "/v1/user/report_traffic" with one signed usage record; the data, untyped.
    static QCoro::Task<Json> reportUserTraffic(Json body);
    // POST "/v2/vpn/node/list", replayable.
    static QCoro::Task<VpnNodeList> getNodeList(Json body);
    // POST "/v1/user/report_conn_telemetry"; the whole answer, no envelope check.
    static QCoro::Task<Json> reportConnTelemetry(Json body);
    // POST "/v1/vpn/node/auth", replayable; the whole answer, no envelope check.
    static QCoro::Task<Json> getNodeAuth(Json body);
    // POST "/vpn/node/config/v5", replayable, with a body stamped by withConfigVersionParams.
    // The node's core configuration: "data"."config" of an envelope whose "code" is 0 (any
    // other code fails with its "msg"), or the answer's own "config" when it has no "data".
    // Anything else fails with "Invalid node config response".
    static QCoro::Task<Json> getNodeConfig(Json body);
    // POST "/v1/killswitch/config", replayable; the whole answer, no envelope check.
    static QCoro::Task<Json> getKillSwitchConfig(Json body);
    // GET "/v1/message".
    static QCoro::Task<MessageData> getMessage();
    // GET "/v1/user".
    static QCoro::Task<UserData> getUserInfo();
    // GET "/v1/user/user_session".
    static QCoro::Task<UserSession> getUserSession();
    // POST "/v1/user/login": every sign-in kind, the sign-out and the account's deletion. A
    // token that AuthInterceptor could not send (no header value, too long) fails like an
    // answer of the wrong shape; a token that can, the log masks from then on.
    static QCoro::Task<UserData> login(Json body);
    // POST "/v1/user/get_free_time".
    static QCoro::Task<FreeTime> getFreeTime(Json body);
    // POST "/v1/app/version".
    static QCoro::Task<UpdateModel> updateVersion(Json body);
    // POST "/v1/getLoginQrCode" with {}; the data, untyped.
    static QCoro::Task<Json> getLoginQrCode();
    // POST "/v1/checkLoginQrCode"; the data, untyped.
    static QCoro::Task<Json> checkLoginQrCode(Json body);
    // POST "/v2/user/enter_share_code"; the data, untyped.
    static QCoro::Task<Json> enterCode(Json body);
    // POST "/v1/user/kick_device"; the data, untyped.
    static QCoro::Task<Json> kickOut(Json body);
    // POST "/v1/user/forget_password"; the data, untyped.
    static QCoro::Task<Json> forgot(Json body);
    // POST "/v1/send_email_code"; the data, untyped.
    static QCoro::Task<Json> sendCode(Json body);
};

}  // namespace tolvex
