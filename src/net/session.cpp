#include "net/session.h"

#include <string>

#include "core/log.h"
#include "net/family_game.h"
#include "net/peer_handle.h"
#include "net/vehicle_entry.h"
#include "platform/clock.h"
#include "script/events.h"
#include "script/script.h"
#include "world/player_pool.h"

namespace {

const char* LeaveVerb(uint8_t reason) {
    switch (reason) {
        case PARTREASON_DISCONNECTED:
            return "Closed";
        case PARTREASON_TIMEOUT:
            return "Lost";
        case PARTREASON_KICKED:
            return "Kicked";
        case PARTREASON_BANNED:
            return "Banned";
        case PARTREASON_CRASHED:
            return "Crashed";
        default:
            return "Left";
    }
}

}  // namespace

void RaisePlayerPart(CPlayerPool& player, uint8_t reason) {
    RaiseEvent(EEvent::PlayerPart, {PlayerArg(player.Id()), IntArg(reason)});
}

void RemovePlayer(CPlayerPool& player, uint8_t reason, const SLeaveRule& how) {
    const uint8_t id = player.Id();
    player.AddRef();
    player.m_closing = true;

    const char* verb = LeaveVerb(reason);
    PrintAndLog({"CONNECTION", CONSOLE_RED, LOG_EVENT, true, true, how.logLine}, "%s [%s] | Index [%i]", verb,
                player.m_addressText, static_cast<int>(id));

    if (how.close == ECloseConnection::SilentlyFirst) ClosePlayerConnection(player, false);
    SendPlayerPart(player, reason);
    if (how.partEvent == EPartEvent::Always || player.m_joined) RaisePlayerPart(player, reason);

    // Looked up again after the event: should he be gone already, his ID may be a newcomer's,
    // and nothing more is done under it.
    if (LookupPlayer(id) == &player) {
        if (how.close == ECloseConnection::WithNoticeAfterEvent) ClosePlayerConnection(player, true);
        // His vehicle and his running entry; their events may remove him as well.
        ReleaseVehiclesOnLeave(player);
        if (LookupPlayer(id) == &player) ReleasePlayerVehicle(&player);
    }
    if (LookupPlayer(id) == &player) {
        // First what the scripts made for him, so their records forget it; the tables' own
        // clean-ups run in DeletePlayer.
        RemovePlayerClientEntities(id);
        DeletePlayer(&player);
    }
    player.Release();
}

// ---- time-outs ------------------------------------------------------------------------------

namespace {

struct CTimeoutRule {
    uint8_t flag;
    uint64_t CPlayerPool::*since;
    uint64_t limitMs;
    const char* tag;
    const char* text;
};

// Examined in this order; only the first flag that is set counts on a tick.
const CTimeoutRule kTimeoutRules[] = {
    {PLAYER_CONNECTING, &CPlayerPool::m_connectTime, CONNECT_TIMEOUT_MS, "TIMEOUT",
     "Error: Your client timed-out when joining the server"},
    {PLAYER_CRC_PENDING, &CPlayerPool::m_acceptTime, VERIFY_TIMEOUT_MS, "CRC CHECK",
     "Error: A CRC check on your client timed-out"},
    {PLAYER_FILES_PENDING, &CPlayerPool::m_acceptTime, VERIFY_TIMEOUT_MS, "MEMORY CHECK",
     "Error: A MEMORY check on your client timed-out"},
    {PLAYER_MEMORY_PENDING, &CPlayerPool::m_memoryCheckTime, MEMORY_REPLY_TIMEOUT_MS, "MEMORY CHECK",
     "Error: A MEMORY check on your client timed-out"},
};

void PrintTimeoutLine(const CTimeoutRule& rule, const CPlayerPool& player) {
    const std::string name = SanitizeText(player.GetName());
    switch (rule.flag) {
        case PLAYER_CONNECTING:
            PrintTagLine(rule.tag, CONSOLE_RED, "Timed-out waiting for join packet | Index: %i", player.m_id);
            break;
        case PLAYER_CRC_PENDING:
            PrintTagLine(rule.tag, CONSOLE_RED, "CRC check on %s timed-out | Index: %i", name.c_str(), player.m_id);
            break;
        default:
            PrintTagLine(rule.tag, CONSOLE_RED, "MEMORY check on %s timed-out | Index: %i", name.c_str(), player.m_id);
            break;
    }
}

}  // namespace

void ProcessPlayerTimeouts() {
    const uint64_t now = qf::GetTimeMs();
    // Closing a connection does not remove the record (that waits for the network's closed
    // event), so the list does not change under this walk.
    for (CPlayerPool* player : PlayerList()) {
        // A closed connection waits for the network's event; its pending checks are moot.
        if (player->m_closing) continue;
        for (const CTimeoutRule& rule : kTimeoutRules) {
            if (!player->HasFlag(rule.flag)) continue;
            if (now - player->*rule.since >= rule.limitMs) {
                PrintTimeoutLine(rule, *player);
                SendMessageToPlayer(*player, rule.text, SMessageColour{227, 207, 87, 255});
                ClosePlayerConnection(*player, true);
                player->SetFlag(rule.flag, false);
            }
            break;
        }
        if (now - player->m_refreshTime >= MEMORY_RECHECK_MS) {
            SendMemoryCheckRequest(*player);
            player->m_refreshTime = now;
        }
    }
}
