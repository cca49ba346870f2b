/*
 * Turns one request line into a reply: it parses the line, picks the handler by action name, and
 * builds either the JSON data or a success or failure from the core runner. Replies carry the
 * request's id whenever the line parsed, and none when it did not.
 */
#include "request_dispatch.h"

#include <chrono>

#include "helper_request.h"

namespace tolvex::helper {
namespace {

std::int64_t epoch_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A system clock set before the epoch gives 0 rather than a negative stamp.
    return ms < 0 ? 0 : ms;
}

nlohmann::json status_data(const CoreStatus& status) {
    nlohmann::json data = nlohmann::json::object();
    // A missing error is written as JSON null, so the key is always present.
    data["error"] = status.last_error ? nlohmann::json(*status.last_error) : nlohmann::json();
    data["running"] = status.running;
    data["status"] = status_text(status.state);
    // Whose core runs, only while one does: a reply about no core stays as it was.
    if (status.owner) {
        data["run"] = status.owner->run ? nlohmann::json(*status.owner->run) : nlohmann::json();
        data["uid"] = status.owner->uid;
    }
    return data;
}

HelperResponse outcome(std::optional<std::string> id, const Status& status) {
    // A Status that holds a value is an error; its message becomes the failure text.
    if (status) {
        return HelperResponse::failure(std::move(id), status->message);
    }
    return HelperResponse::success(std::move(id));
}

}  // namespace

HelperResponse dispatch_request(std::string_view line, CoreRunner& runner, RequestOrder order,
                                uid_t uid) {
    Result<HelperRequest> parsed = parse_helper_request(line);
    if (!parsed.ok()) {
        // No id can be echoed, since the line never yielded one.
        return HelperResponse::failure(std::nullopt, "invalid json: " + parsed.error().message);
    }
    HelperRequest request = std::move(parsed).value();
    if (request.action == "ping") {
        return HelperResponse::success(std::move(request.id),
                                       nlohmann::json{{"ts", epoch_millis()}});
    }
    if (request.action == "status") {
        return HelperResponse::success(std::move(request.id), status_data(runner.status()));
    }
    if (request.action == "start") {
        // The run is checked before anything starts, so an oversized one is refused without
        // touching the core.
        if (request.run && request.run->size() > max_run_bytes) {
            // Every "status" repeats it, to whoever asks.
            return HelperResponse::failure(std::move(request.id),
                                           "run may hold at most " +
                                               std::to_string(max_run_bytes) + " bytes");
        }
        return outcome(std::move(request.id),
                       runner.start_core(std::move(request.config), order,
                                         Requester{uid, std::move(request.run)}));
    }
    if (request.action == "stop") {
        return outcome(std::move(request.id), runner.stop_core(order));
    }
    // Any other action still echoes the id, so the client can match the failure to its request.
    return HelperResponse::failure(std::move(request.id), "unknown action");
}

}  // namespace tolvex::helper
