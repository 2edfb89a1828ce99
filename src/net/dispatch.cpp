#include "net/dispatch.h"

#include <cstring>

#include "MessageIdentifiers.h"
#include "core/log.h"
#include "net/handshake.h"
#include "net/session.h"
#include "platform/clock.h"
#include "world/bounded_text.h"
#include "world/player_pool.h"

namespace {

constexpr uint8_t FIRST_FAMILY = ID_GAME_MESSAGE;
constexpr uint8_t LAST_FAMILY = ID_BLIP_MESSAGE;
constexpr size_t FAMILY_COUNT = LAST_FAMILY - FIRST_FAMILY + 1;

// One slot per sub-ID of each family; null where no handler is registered.
const CHandlerRow* g_handlers[FAMILY_COUNT][256] = {};
// Unknown sub-IDs already written to the log, so a client cannot fill it.
bool g_reportedUnknown[FAMILY_COUNT][256] = {};

void ReportUnknownSubId(uint8_t family, uint8_t subId) {
    bool& reported = g_reportedUnknown[family - FIRST_FAMILY][subId];
    if (reported) return;
    reported = true;
    LogServerMessage("[DEBUG] No handler for family %u sub-ID %u", LOG_DEBUG, static_cast<unsigned>(family),
                     static_cast<unsigned>(subId));
}

bool IsClientFamily(uint8_t family) {
    switch (family) {
        case ID_GAME_MESSAGE:
        case ID_PLAYER_ACTION:
        case ID_VEHICLE_MESSAGE:
        case ID_PICKUP_MESSAGE:
        case ID_CHECKPOINT_MESSAGE:
        case ID_SPHERE_MESSAGE:
        case ID_SCRIPT_MESSAGE:
        case ID_CONTENT_LIST:
            return true;
        default:
            return false;
    }
}

bool HasReached(const CPlayerPool& player, ConnState required) {
    if (player.m_closing) return false;
    switch (required) {
        case ConnState::Connected:
            return true;
        case ConnState::Accepted:
            return player.m_accepted;
        case ConnState::Joined:
            return player.m_accepted && player.m_joined;
    }
    return false;
}

}  // namespace

bool RegisterFamilyHandlers(uint8_t family, const CHandlerRow* rows, size_t count) {
    if (!IsClientFamily(family)) return false;
    for (size_t i = 0; i < count; ++i) g_handlers[family - FIRST_FAMILY][rows[i].subId] = &rows[i];
    return true;
}

void ClearFamilyHandlers() {
    std::memset(g_handlers, 0, sizeof(g_handlers));
    std::memset(g_reportedUnknown, 0, sizeof(g_reportedUnknown));
}

bool StillInTable(const CPlayerPool& player) {
    return LookupPlayer(player.Id()) == &player;
}

CPlayerPool* FindMessagePlayer(const CIncomingMessage& message) {
    if (message.systemIndex >= MAX_PLAYERS) return nullptr;
    CPlayerPool* player = LookupPlayer(message.systemIndex);
    if (!player || player->m_guid != message.guid) return nullptr;
    return player;
}

void DispatchGameMessage(const CIncomingMessage& message) {
    if (!message.data || message.length == 0) return;
    // The one reader of the message, over the received bytes in place; the handler reads its
    // fields from where the header ends.
    CBitReader in(message.data, message.length);
    SMessageHeader header;
    if (!ReadMessageHeader(in, header) || !IsClientFamily(header.family)) return;

    const CHandlerRow* row = g_handlers[header.family - FIRST_FAMILY][header.subId];
    if (!row || !row->handler) {
        ReportUnknownSubId(header.family, header.subId);
        return;
    }
    CPlayerPool* player = FindMessagePlayer(message);
    if (!player || !HasReached(*player, row->required)) return;
    // A script run by the handler may remove him (KickPlayer, BanPlayer); the reference keeps
    // the record valid until the handler is done with it.
    player->AddRef();
    row->handler(*player, in);
    player->Release();
}

void HandleNewConnection(const CIncomingMessage& message) {
    char addressText[16];
    SetBoundedText(addressText, message.address.ToString(false), 15);
    const uint16_t index = message.systemIndex;
    if (index < MAX_PLAYERS) {
        if (CPlayerPool* player = AllocatePlayer(static_cast<uint8_t>(index))) {
            player->m_guid = message.guid;
            player->m_systemIndex = index;
            player->m_address = message.address;
            SetBoundedText(player->m_addressText, addressText, 15);
            player->SetFlag(PLAYER_CONNECTING, true);
            player->m_connectTime = qf::GetTimeMs();
        }
    }
    PrintAndLog({"CONNECTION", CONSOLE_RED, LOG_EVENT}, "Incoming [%s] | Index [%i]", addressText,
                static_cast<int>(index));
}

void HandleConnectionClosed(const CIncomingMessage& message, uint8_t reason) {
    // The message's index is his ID: FindMessagePlayer found him in that slot.
    if (CPlayerPool* player = FindMessagePlayer(message)) RemovePlayer(*player, reason, LEAVE_CONNECTION_ENDED);
}

void DispatchMessage(const CIncomingMessage& message) {
    if (!message.data || message.length == 0) return;
    // The library's own events never carry a timestamp, and a client cannot send a first byte
    // below ID_TIMESTAMP; a stamped message is therefore always a client's game message and
    // never mistaken for a connection event.
    switch (message.data[0]) {
        case ID_NEW_INCOMING_CONNECTION:
            HandleNewConnection(message);
            return;
        case ID_DISCONNECTION_NOTIFICATION:
            HandleConnectionClosed(message, PARTREASON_DISCONNECTED);
            return;
        case ID_CONNECTION_LOST:
            HandleConnectionClosed(message, PARTREASON_TIMEOUT);
            return;
        default:
            DispatchGameMessage(message);
            return;
    }
}
