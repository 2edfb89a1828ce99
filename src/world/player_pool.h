#pragma once
// The player record and the player table. A player exists from the network's new-connection
// event until his connection is reported closed or lost (or his client reports a crash).
//
// Thread: created, changed and deleted by the game loop while it holds the world lock; the sync
// thread reads PlayerTable and PlayerList only under the world lock.

#include <cstdint>
#include <string>
#include <vector>

#include "RakNetTypes.h"
#include "world/entity_kinds.h"
#include "world/entity_table.h"
#include "world/ref_counter.h"
#include "world/world_values.h"

class CScriptTimer;

enum PlayerFlag : uint8_t {
    PLAYER_FROZEN = 0x01,
    PLAYER_SPAWNED = 0x02,
    PLAYER_CONNECTING = 0x04,
    PLAYER_CRC_PENDING = 0x08,
    PLAYER_FILES_PENDING = 0x10,
    PLAYER_MEMORY_PENDING = 0x20,
    PLAYER_PING_LIST = 0x40,
};

enum PartReason : uint8_t {
    PARTREASON_DISCONNECTED = 0,
    PARTREASON_TIMEOUT = 1,
    PARTREASON_KICKED = 2,
    PARTREASON_BANNED = 3,
    PARTREASON_CRASHED = 4,
};

// Entry doors of a running vehicle entry.
constexpr uint8_t ENTRY_DOOR_DRIVER = 15;
constexpr uint8_t ENTRY_DOOR_NONE = 127;

// Longest plain name: 62 characters (63 and more are refused).
constexpr size_t MAX_PLAYER_NAME = 62;
constexpr size_t MAX_COLOURED_NAME = 128;

class CPlayerPool : public IRefCounter {
public:
    // Start values of a fresh connection; refresh and memory-check times take `now`.
    CPlayerPool(size_t id, uint64_t now);
    ~CPlayerPool() override;

    size_t GetId() const { return m_id; }
    uint8_t Id() const { return m_id; }

    const std::string& GetName() const { return m_name; }
    // Replaces the plain name; a text of 63 characters or more is refused. Gives false when refused.
    bool SetName(const char* name);
    const char* GetColouredName() const { return m_colouredName; }
    void SetColouredName(const char* name);

    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) {
        m_flags = on ? static_cast<uint8_t>(m_flags | flag) : static_cast<uint8_t>(m_flags & ~flag);
    }

    // Takes over his spawn class's values, sets his island, the spawned flag, full health.
    void ApplySpawnClass();

    uint8_t m_id;
    std::string m_name = "Player";
    char m_colouredName[MAX_COLOURED_NAME + 1] = "";
    // The connection: its identifier, its system index and its address. Every lookup from a
    // message compares the identifier, so a stale record never answers for a new connection.
    RakNet::RakNetGUID m_guid = RakNet::UNASSIGNED_RAKNET_GUID;
    uint16_t m_systemIndex = 0xFFFF;
    RakNet::SystemAddress m_address = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    char m_addressText[16] = "0.0.0.0";
    char m_clientId[64] = "";
    // Set when his connect request is accepted: from then on more than the handshake is handled.
    bool m_accepted = false;
    // Set when the server closes his connection (rejected, failed, timed out, kicked): nothing
    // he sends is handled while the network finishes closing it.
    bool m_closing = false;
    bool m_joined = false;
    int16_t m_ping = -1;
    CVector3 m_position;
    CVector3 m_velocity;
    CVector3 m_upperBoundary{2500.0f, 2500.0f, 2500.0f};
    CVector3 m_lowerBoundary{-2500.0f, -2500.0f, -2500.0f};
    float m_angle = 0.0f;
    uint8_t m_virtualWorld = 0;
    uint8_t m_health = 100;
    uint8_t m_armour = 0;
    uint8_t m_island = 255;
    uint8_t m_team = 255;
    uint32_t m_reportValue = 0;
    int32_t m_score = 0;
    int32_t m_cash = 0;
    int32_t m_kills = 0;
    int32_t m_deaths = 0;
    uint8_t m_skin = 0;
    uint8_t m_spawnClass = 0;
    uint8_t m_weapon = 0;
    uint8_t m_weaponState = 0;
    int32_t m_ammo = 0;
    uint8_t m_flags = 0;
    uint64_t m_pingListTime = 0;
    // The vehicle (or train) he sits in and the one he is entering, as handles: a vehicle that is
    // destroyed meanwhile resolves to nothing instead of dangling.
    CEntityHandle m_vehicle;
    CEntityHandle m_entryVehicle;
    bool m_passenger = false;
    uint8_t m_seat = 0;
    uint8_t m_entryDoor = ENTRY_DOOR_NONE;
    uint8_t m_marker = 2;
    uint8_t m_markerScale = 2;
    uint8_t m_markerSprite = 0;
    uint16_t m_colour = 0;
    bool m_nametag = true;
    CRgba m_nametagColour;
    uint16_t m_keys = 0;
    uint8_t m_footSyncByte = 0;
    bool m_muted = false;
    bool m_ignores[MAX_PLAYERS] = {};
    uint8_t m_drunk = 0;
    uint8_t m_wantedLevel = 0;
    bool m_immune = false;
    uint8_t m_alpha = 255;
    uint8_t m_clientSwitches = 0;
    int32_t m_streamedVehicles = 0;
    int32_t m_streamedPickups = 0;
    int32_t m_streamedCheckpoints = 0;
    int32_t m_streamedSpheres = 0;
    // When each receiver last got one of his relayed reports: the relays' own bookkeeping,
    // written while they only read the rest of the record.
    mutable uint64_t m_lastRelayTimes[MAX_PLAYERS] = {};
    uint64_t m_connectTime = 0;
    uint64_t m_acceptTime = 0;
    uint64_t m_refreshTime;
    uint64_t m_memoryCheckTime;
    // Script timers that hold him as an argument; the timer code unlinks and deletes them when
    // he leaves.
    std::vector<CScriptTimer*> m_timers;
};

using CPlayerTable = CEntityTable<CPlayerPool, MAX_PLAYERS, EntityKind::Player>;

extern CPlayerTable PlayerTable;

// Connected players in connection order (walks that need no ID order use this).
const std::vector<CPlayerPool*>& PlayerList();

// A new record in slot `id` (the network's ID); null for 128 or more, or without memory.
// A record still in that slot (a connection the network dropped without telling) is removed first.
CPlayerPool* AllocatePlayer(uint8_t id);
// Removes him from the table and the list, runs every kind's clean-up for his ID and drops the
// table's reference. False for null. Leaving the server is RemovePlayer (net/session.h).
bool DeletePlayer(CPlayerPool* player);
// The player kind's clean-up for an ID that becomes free: no other player ignores it.
void ForgetPlayerId(uint8_t id);
CPlayerPool* LookupPlayer(size_t id);
CPlayerPool* FindPlayerByName(const char* name);
CPlayerPool* FindPlayerByPartialName(const char* text);
void ReleaseAllPlayers();
