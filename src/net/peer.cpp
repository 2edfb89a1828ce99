#include "net/peer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "BitStream.h"
#include "RakPeerInterface.h"
#include "core/banlist.h"
#include "core/log.h"
#include "core/settings.h"
#include "net/dispatch.h"
#include "net/family_game.h"
#include "net/family_game_handlers.h"
#include "net/family_player_handlers.h"
#include "net/handshake.h"
#include "net/query.h"
#include "net/session.h"
#include "platform/clock.h"
#include "script/events.h"
#include "world/player_pool.h"

namespace {

// Sends (any thread) hold the guard shared; start and stop hold it exclusively.
std::shared_mutex g_peerGuard;
RakNet::RakPeerInterface* g_peer = nullptr;  // written only with the guard held exclusively
std::atomic<bool> g_peerRunning{false};
// How often this thread holds the guard shared, so a send from inside a handler does not lock
// it a second time.
thread_local int t_sharedDepth = 0;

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

namespace peer_detail {

RakNet::RakPeerInterface* AcquireShared() {
    if (t_sharedDepth == 0) g_peerGuard.lock_shared();
    if (!g_peer) {
        if (t_sharedDepth == 0) g_peerGuard.unlock_shared();
        return nullptr;
    }
    ++t_sharedDepth;
    return g_peer;
}

void ReleaseShared() {
    if (--t_sharedDepth == 0) g_peerGuard.unlock_shared();
}

}  // namespace peer_detail

bool StartNetwork() {
    RemoveDroppedPlayers();
    RegisterHandshakeHandlers();
    RegisterGameMessageHandlers();
    RegisterPlayerActionHandlers();
    std::unique_lock<std::shared_mutex> guard(g_peerGuard);
    if (g_peer) return g_peerRunning.load();
    g_peer = RakNet::RakPeerInterface::GetInstance();
    g_nextHeartbeat = 0;
    g_nextPingList = 0;
    // The library's security extension is not part of this build, so connections are not
    // encrypted.
    if (g_settings.password_flag && g_settings.password[0])
        g_peer->SetIncomingPassword(g_settings.password, static_cast<int>(strlen(g_settings.password)));
    else
        g_peer->SetIncomingPassword(nullptr, 0);

    // Both before the sockets open: a connection attempt that arrives with the start must find
    // the slots and the address bans already in place.
    g_peer->SetMaximumIncomingConnections(static_cast<unsigned short>(ConnectionLimit()));
    ApplyBanList(g_peer);
    // The datagram hook is in place before the library's threads start reading it.
    InstallQueryHandler(g_peer);

    // The library turns an address it cannot read into 255.255.255.255 without a word.
    in_addr bindAddress;
    if (g_settings.listen_ip[0] && inet_pton(AF_INET, g_settings.listen_ip, &bindAddress) != 1) {
        ReportStartFailure("the bind address \"" + SanitizeText(g_settings.listen_ip) + "\" is not an IPv4 address");
        return false;
    }
    RakNet::SocketDescriptor socket(g_settings.listen_port, g_settings.listen_ip[0] ? g_settings.listen_ip : nullptr);
    const RakNet::StartupResult result = g_peer->Startup(ConnectionLimit(), &socket, 1, -99999);
    if (result != RakNet::RAKNET_STARTED) {
        // The peer object stays until StopNetwork; the game loop runs on without a network.
        ReportStartFailure(StartupResultText(result));
        return false;
    }
    g_peer->SetSplitMessageProgressInterval(100);
    g_peer->SetOccasionalPing(true);
    g_peerRunning = true;
    g_networkEverStarted = true;
    return true;
}

void StopNetwork() {
    std::unique_lock<std::shared_mutex> guard(g_peerGuard);
    if (!g_peer) return;
    g_peerRunning = false;
    UninstallQueryHandler(g_peer);
    DetachBanList();
    g_peer->Shutdown(100, 0, LOW_PRIORITY);
    RakNet::RakPeerInterface::DestroyInstance(g_peer);
    g_peer = nullptr;
}

bool IsNetworkRunning() {
    return g_peerRunning.load();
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

void SetPeerMaximumIncomingConnections(unsigned short limit) {
    WithPeer([limit](RakNet::RakPeerInterface* peer) { peer->SetMaximumIncomingConnections(limit); });
}

void SetPeerIncomingPassword(const char* password) {
    WithPeer([password](RakNet::RakPeerInterface* peer) {
        if (password && password[0])
            peer->SetIncomingPassword(password, static_cast<int>(strlen(password)));
        else
            peer->SetIncomingPassword(nullptr, 0);
    });
}

void ClosePlayerConnection(CPlayerPool& player, bool notify) {
    player.m_closing = true;
    const RakNet::RakNetGUID guid = player.m_guid;
    WithPeer([&](RakNet::RakPeerInterface* peer) { peer->CloseConnection(guid, notify, 0, LOW_PRIORITY); });
}
