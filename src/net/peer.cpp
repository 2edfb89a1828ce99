#include "net/peer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "BitStream.h"
#include "RakPeerInterface.h"
#include "core/log.h"
#include "core/settings.h"
#include "net/banlist.h"
#include "net/dispatch.h"
#include "net/family_content_handlers.h"
#include "net/family_game.h"
#include "net/family_game_handlers.h"
#include "net/family_marker_handlers.h"
#include "net/family_pickup_handlers.h"
#include "net/family_player_handlers.h"
#include "net/family_script_handlers.h"
#include "net/family_vehicle_handlers.h"
#include "net/file_transfer.h"
#include "net/handshake.h"
#include "net/query.h"
#include "net/session.h"
#include "platform/clock.h"
#include "script/events.h"
#include "world/player_pool.h"

namespace {

// Thread: game loop (the pump and its timers run only there).
constexpr uint64_t HEARTBEAT_INTERVAL_MS = 10000;
constexpr uint64_t PING_LIST_INTERVAL_MS = 1000;
uint64_t g_nextHeartbeat = 0;
uint64_t g_nextPingList = 0;

unsigned ConnectionLimit() {
    return std::max<unsigned>(1, g_settings.max_players);
}

void HeartbeatTimer(uint64_t now) {
    if (now <= g_nextHeartbeat) return;
    g_nextHeartbeat = now + HEARTBEAT_INTERVAL_MS;
    SendHeartbeat();
}

void PingListTimer(uint64_t now) {
    if (now <= g_nextPingList) return;
    g_nextPingList = now + PING_LIST_INTERVAL_MS;
    SendPingList();
}

// A stop followed by a start drops every connection without closing messages; their records
// leave as lost connections before the new peer takes connections.
void RemoveDroppedPlayers() {
    std::vector<CPlayerPool*> players = PlayerList();
    for (CPlayerPool* player : players) RemovePlayer(*player, PARTREASON_TIMEOUT, LEAVE_CONNECTION_ENDED);
}

// Whether any start of this process has succeeded, and whether one has failed.
std::atomic<bool> g_networkEverStarted{false};
std::atomic<bool> g_networkStartFailed{false};

const char* StartupResultText(RakNet::StartupResult result) {
    switch (result) {
        case RakNet::SOCKET_PORT_ALREADY_IN_USE:
            return "the port is already in use";
        case RakNet::SOCKET_FAILED_TO_BIND:
            return "the socket could not be bound";
        case RakNet::INVALID_SOCKET_DESCRIPTORS:
        case RakNet::INVALID_MAX_CONNECTIONS:
            return "invalid start-up values";
        case RakNet::SOCKET_FAMILY_NOT_SUPPORTED:
            return "the address family is not supported";
        case RakNet::COULD_NOT_GENERATE_GUID:
            return "no unique identifier could be generated";
        default:
            return "the network library refused to start";
    }
}

// The server's own line on the console and in the log, whichever way the start failed.
void ReportStartFailure(const std::string& reason) {
    g_networkStartFailed = true;
    const unsigned port = g_settings.listen_port;
    PrintTagLine("WARNING", CONSOLE_RED, "Could not start the network on port %u: %s", port, reason.c_str());
    LogServerMessage("[WARNING] Could not start the network on port %u: %s", LOG_WARNING, port, reason.c_str());
}

}  // namespace

bool StartNetwork() {
    RemoveDroppedPlayers();
    RegisterHandshakeHandlers();
    RegisterGameMessageHandlers();
    RegisterPlayerActionHandlers();
    RegisterVehicleMessageHandlers();
    RegisterPickupMessageHandlers();
    RegisterMarkerMessageHandlers();
    RegisterScriptMessageHandlers();
    RegisterContentMessageHandlers();
    peer_detail::CExclusivePeer exclusive;
    RakNet::RakPeerInterface*& peer = exclusive.Handle();
    if (peer) return IsNetworkRunning();
    peer = RakNet::RakPeerInterface::GetInstance();
    g_nextHeartbeat = 0;
    g_nextPingList = 0;
    // The library's security extension is not part of this build, so connections are not
    // encrypted.
    if (g_settings.password_flag && g_settings.password[0])
        peer->SetIncomingPassword(g_settings.password, static_cast<int>(strlen(g_settings.password)));
    else
        peer->SetIncomingPassword(nullptr, 0);

    // Both before the sockets open: a connection attempt that arrives with the start must find
    // the slots and the address bans already in place.
    peer->SetMaximumIncomingConnections(static_cast<unsigned short>(ConnectionLimit()));
    ApplyBanList(peer);
    // The datagram hook is in place before the library's threads start reading it.
    InstallQueryHandler(peer);
    AttachFileListTransfer(peer);

    // The library turns an address it cannot read into 255.255.255.255 without a word.
    in_addr bindAddress;
    if (g_settings.listen_ip[0] && inet_pton(AF_INET, g_settings.listen_ip, &bindAddress) != 1) {
        ReportStartFailure("the bind address \"" + SanitizeText(g_settings.listen_ip) + "\" is not an IPv4 address");
        return false;
    }
    RakNet::SocketDescriptor socket(g_settings.listen_port, g_settings.listen_ip[0] ? g_settings.listen_ip : nullptr);
    const RakNet::StartupResult result = peer->Startup(ConnectionLimit(), &socket, 1, -99999);
    if (result != RakNet::RAKNET_STARTED) {
        // The peer object stays until StopNetwork; the game loop runs on without a network.
        ReportStartFailure(StartupResultText(result));
        return false;
    }
    peer->SetSplitMessageProgressInterval(100);
    peer->SetOccasionalPing(true);
    exclusive.SetRunning(true);
    g_networkEverStarted = true;
    return true;
}

void StopNetwork() {
    peer_detail::CExclusivePeer exclusive;
    RakNet::RakPeerInterface*& peer = exclusive.Handle();
    if (!peer) return;
    exclusive.SetRunning(false);
    UninstallQueryHandler(peer);
    DetachBanList();
    peer->Shutdown(100, 0, LOW_PRIORITY);
    DetachFileListTransfer(peer);
    RakNet::RakPeerInterface::DestroyInstance(peer);
    peer = nullptr;
}

bool NetworkNeverStarted() {
    return g_networkStartFailed.load() && !g_networkEverStarted.load();
}

void ProcessNetwork() {
    // Lock order everywhere: the script lock, then the peer guard. Handlers raise script events
    // while the pump holds the guard, and natives send (taking the guard) while a script runs,
    // so the pump takes the script lock first.
    std::lock_guard<std::recursive_mutex> scripts(ScriptLock());
    WithPeer([](RakNet::RakPeerInterface* peer) {
        if (!peer->IsActive()) return;
        const uint64_t now = qf::GetTimeMs();
        HeartbeatTimer(now);
        PingListTimer(now);
        while (RakNet::Packet* packet = peer->Receive()) {
            CIncomingMessage message;
            message.data = packet->data;
            message.length = packet->length;
            message.systemIndex = packet->guid.systemIndex;
            message.guid = packet->guid;
            message.address = packet->systemAddress;
            DispatchMessage(message);
            peer->DeallocatePacket(packet);
        }
    });
}
