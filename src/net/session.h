#pragma once
// A player's way out of the server, and the time-outs that close a connection which stalls on
// the way in.
//
// Every leave runs RemovePlayer: a connection the client closed or the network lost, a crash
// report, a kick, a ban, a network restart that dropped everyone. What differs between them is
// the leave rule, not a copy of the steps.
//
// Thread: game loop.  Lock: world lock held by the caller (the pump and the scripts run inside
// the tick); the script lock is taken by the events raised here.

#include <cstdint>

class CPlayerPool;

// Time-outs, in milliseconds of the server clock.
constexpr uint64_t CONNECT_TIMEOUT_MS = 2500;
constexpr uint64_t VERIFY_TIMEOUT_MS = 20000;
constexpr uint64_t MEMORY_REPLY_TIMEOUT_MS = 10000;
constexpr uint64_t MEMORY_RECHECK_MS = 30000;

// When "onPlayerPart" is raised.
enum class EPartEvent : uint8_t {
    IfJoined,  // only for a player who had joined (the network's closed and lost events, a crash)
    Always,    // whether or not he had joined (a kick or a ban by a script)
};

// What is done with the connection.
enum class ECloseConnection : uint8_t {
    AlreadyClosed,         // the network reported it closed or lost
    SilentlyFirst,         // closed without a notice before anyone is told (a crash report)
    WithNoticeAfterEvent,  // closed with a notice once the scripts were told (kick, ban)
};

struct SLeaveRule {
    EPartEvent partEvent;
    ECloseConnection close;
    bool logLine;  // the console line is also written to the server log
};

// The network's closed and lost events, and the players a network restart dropped.
constexpr SLeaveRule LEAVE_CONNECTION_ENDED{EPartEvent::IfJoined, ECloseConnection::AlreadyClosed, true};
// His client reported a crash: nothing further comes from the network for him.
constexpr SLeaveRule LEAVE_CRASHED{EPartEvent::IfJoined, ECloseConnection::SilentlyFirst, true};
// KickPlayer and BanPlayer: the closed event the network reports afterwards finds no record.
constexpr SLeaveRule LEAVE_REMOVED_BY_SCRIPT{EPartEvent::Always, ECloseConnection::WithNoticeAfterEvent, false};

// The one way out, in this order: he is marked closing (nothing he sends is handled, and a
// script's KickPlayer or BanPlayer during the leave leaves him alone); the console line
// "CONNECTION: <Closed|Lost|Kicked|Banned|Crashed> [address] | Index [id]" (and the log line);
// the connection as the rule says; every player is told (127/15 with the reason);
// "onPlayerPart"(player, reason) as the rule says; his vehicle and his running entry
// (net/vehicle_entry.h, with their events); the client entities the scripts made for
// him; then his record goes (DeletePlayer), which runs every kind's clean-up for his ID in row
// order (world/entity_kinds.cpp). A reference is held throughout, so a handler that reaches
// him through a call frame still finds valid memory; the steps after the event run only while
// the table still holds him.
void RemovePlayer(CPlayerPool& player, uint8_t reason, const SLeaveRule& how);

// "onPlayerPart"(player, reason); the handlers' answer changes nothing.
void RaisePlayerPart(CPlayerPool& player, uint8_t reason);

// Connect, verification and memory-reply time-outs, once per tick: the first pending step
// whose time is up prints its line, sends its text to him and closes his connection with a
// notice (his record goes when the network reports the close, through RemovePlayer). Also
// restarts the memory check of everyone every 30 s.
void ProcessPlayerTimeouts();
