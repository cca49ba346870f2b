/*
 * Registers the fromJson reader of each backend record with the shared converter registry, from
 * which BaseResp<T>::fromJson converts "data" into T. It must run before any such answer is read.
 */
#include "model/base_resp.h"

#include "model/free_time.h"
#include "model/message_data.h"
#include "model/order_data.h"
#include "model/plan_data.h"
#include "model/update_model.h"
#include "model/user_data.h"
#include "model/user_session.h"
#include "model/vpn_node_list.h"
#include "model/web_token_data.h"

namespace tolvex {

void initJsonConverters() {
    // The same registry object that BaseResp asks for conversions, reached through instance().
    JsonConverterRegistry& registry = JsonConverterRegistry::instance();
    registry.registerConverter(&UserData::fromJson);
    registry.registerConverter(&WebTokenData::fromJson);
    registry.registerConverter(&UserSession::fromJson);
    registry.registerConverter(&VpnNodeList::fromJson);
    registry.registerConverter(&PlanData::fromJson);
    registry.registerConverter(&OrderData::fromJson);
    registry.registerConverter(&UpdateModel::fromJson);
    registry.registerConverter(&FreeTime::fromJson);
    registry.registerConverter(&MessageData::fromJson);
}

}  // namespace tolvex
