#pragma once

// The backend's paths as the controllers' tests script and check them. Written out rather than
// taken from the app's table of operations, so that a path the app gets wrong fails a test.
namespace tolvex::test::backend_paths {

inline constexpr char kLogin[] = "/v1/user/login";
inline constexpr char kUser[] = "/v1/user";
inline constexpr char kMessages[] = "/v1/message";
inline constexpr char kFreeTime[] = "/v1/user/get_free_time";
inline constexpr char kSessions[] = "/v1/user/user_session";
inline constexpr char kKickOut[] = "/v1/user/kick_device";
inline constexpr char kWebToken[] = "/web/user/token";
inline constexpr char kVersion[] = "/v1/app/version";
inline constexpr char kNodeList[] = "/v2/vpn/node/list";
inline constexpr char kNodeConfig[] = "/vpn/node/config/v5";
inline constexpr char kKillSwitch[] = "/v1/killswitch/config";

}  // namespace tolvex::test::backend_paths
