#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "model/vpn_node_list.h"
#include "stand_in_backend/stand_in_backend.h"
#include "support/stand_in_program.h"

namespace tolvex::test {

// The service's backend as one connection meets it: the stand-in backend run as its own
// program with two endpoints, plus a loopback port that never completes a connection. In
// priority order the candidates are one that answers its health probe with an error, the one
// healthy endpoint, and the unreachable one. Only the healthy one is scripted with the answers
// a connection needs: the guest sign-in and the user record, a node list that first refuses
// the stale session, the kill switch, the node configuration (Clash form, TUN on, the node
// credential's placeholder), the node credential, and the usage and telemetry reports.
//
// The program runs in a process of its own, so its request log never counts against the
// resources of the engine that talks to it.
class RoadBackend {
public:
    static inline const QString kStaleToken = QStringLiteral("stale-session-token");
    static inline const QString kGuestToken = QStringLiteral("guest-token-road");
    static constexpr qint64 kUserId = 501;
    static constexpr qint64 kNodeId = 11;
    // The node's protocol as the backend spells it, and as the app sends it back.
    static inline const QString kNodeProtocolType = QStringLiteral(" VLESS ");
    static inline const QString kWireProtocol = QStringLiteral("vless");
    static inline const QString kNodeServer = QStringLiteral("198.51.100.11");
    static inline const QString kNodePassword = QStringLiteral("road-node-password");
    static inline const QString kControllerSecret = QStringLiteral("road-controller-secret");

    // The account of a guest sign-in.
    static StandInJson guestUser();
    // The first node of the list, with what a connect sends of it.
    static VpnNode firstNode();

    // Throws std::runtime_error when the program cannot be started or scripted.
    RoadBackend();
    ~RoadBackend();
    RoadBackend(const RoadBackend&) = delete;
    RoadBackend& operator=(const RoadBackend&) = delete;

    // The base URLs, in priority order.
    QStringList candidates() const;
    QString healthyOrigin() const;

    // Every later node-configuration request gets the configuration whose core's controller
    // is on 127.0.0.1 at `controllerPort`, with the stand-in core's fault knobs `faults` when
    // they are not null.
    void scriptNodeConfig(quint16 controllerPort, const StandInJson& faults = nullptr);
    // The configuration the backend hands out (the "config" of the node-configuration reply).
    static StandInJson nodeConfig(quint16 controllerPort, const StandInJson& faults = nullptr);
    // Replaces one route of the healthy endpoint (a stand_in_script::route entry).
    void replaceRoute(const StandInJson& entry) { _program.route(_healthyPort, entry); }

    // Requests to a path of the healthy endpoint, in order.
    QList<RecordedRequest> requestsTo(const QByteArray& path) const;
    // Every request the failing endpoint heard.
    QList<RecordedRequest> unhealthyRequests() const;
    // Forgets what both endpoints heard so far.
    void clearRequests();

private:
    StandInProgram _program;
    quint16 _unhealthyPort = 0;
    quint16 _healthyPort = 0;
    SilentListener _unreachable;
};

// The backend's paths on the road.
namespace road_paths {
inline constexpr char geoIp[] = "/v1/geoIp";
inline constexpr char login[] = "/v1/user/login";
inline constexpr char user[] = "/v1/user";
inline constexpr char nodeList[] = "/v2/vpn/node/list";
inline constexpr char killSwitch[] = "/v1/killswitch/config";
inline constexpr char nodeConfig[] = "/vpn/node/config/v5";
inline constexpr char nodeAuth[] = "/v1/vpn/node/auth";
inline constexpr char usageReport[] = "/v1/user/report_traffic";
inline constexpr char telemetry[] = "/v1/user/report_conn_telemetry";
}  // namespace road_paths

}  // namespace tolvex::test
