#pragma once
// The world-state lists a joining client asks for, one kind at a time (127/18 to 30): each is
// one compressed block holding a count and one record per occupied slot in slot order, sent to
// the requester alone. The request handlers go through the list budget (net/list_budget.h).
//
// Thread: game loop.  Lock: world lock held by the caller.

#include <cstddef>
#include <cstdint>
#include <functional>

class CBitReader;
class CBitWriter;
class CPlayerPool;
struct CHandlingData;

// Sub-IDs of the requests, the same as the replies'.
enum EListRequest : uint8_t {
    LIST_COLOURS = 18,
    LIST_SPAWN_CLASSES = 19,
    LIST_SPAWN_SCREENS = 20,
    LIST_PLAYERS = 21,
    LIST_VEHICLES = 22,
    LIST_OBJECTS = 23,
    LIST_PICKUPS = 24,
    LIST_CHECKPOINTS = 25,
    LIST_SPHERES = 26,
    LIST_BLIPS = 27,
    LIST_WEAPONS = 28,
    LIST_HANDLING = 29,
    LIST_TRAINS = 30,
};

// The records of each list without the header or the block (what the block inflates to).
void WriteColourRecords(CBitWriter& w);
// Every player but the requester.
void WritePlayerRecords(CBitWriter& w, const CPlayerPool& requester);
void WritePlayerList(CBitWriter& w, const CPlayerPool& requester);
void SendPlayerList(const CPlayerPool& player);
void HandlePlayerListRequest(CPlayerPool& player, CBitReader& in);
void WriteSpawnClassRecords(CBitWriter& w);
void WriteSpawnScreenRecords(CBitWriter& w);
void WriteObjectRecords(CBitWriter& w);
void WriteVehicleRecords(CBitWriter& w);
void WritePickupRecords(CBitWriter& w);
void WriteCheckpointRecords(CBitWriter& w);
void WriteSphereRecords(CBitWriter& w);
void WriteBlipRecords(CBitWriter& w);
void WriteWeaponRecords(CBitWriter& w);

void WriteColourList(CBitWriter& w);
void WriteSpawnClassList(CBitWriter& w);
void WriteSpawnScreenList(CBitWriter& w);
void WriteObjectList(CBitWriter& w);
void WriteVehicleList(CBitWriter& w);
void WritePickupList(CBitWriter& w);
void WriteCheckpointList(CBitWriter& w);
void WriteSphereList(CBitWriter& w);
void WriteBlipList(CBitWriter& w);
void WriteWeaponList(CBitWriter& w);
void SendColourList(const CPlayerPool& player);
void SendSpawnClassList(const CPlayerPool& player);
void SendSpawnScreenList(const CPlayerPool& player);
void SendObjectList(const CPlayerPool& player);
void SendVehicleList(const CPlayerPool& player);
void SendPickupList(const CPlayerPool& player);
void SendCheckpointList(const CPlayerPool& player);
void SendSphereList(const CPlayerPool& player);
void SendBlipList(const CPlayerPool& player);
void SendWeaponList(const CPlayerPool& player);

// After the vehicle and pickup lists: every listed entity counts as told and not streamed in
// for him, so the streaming passes start afresh; his streamed count of the kind goes down for
// each one that was streamed in (never below 0), or a repeated request would leave his limits
// evicting entities he should see.
void ResetListedVehiclesFor(CPlayerPool& player);
void ResetListedPickupsFor(CPlayerPool& player);
// The world checkpoints and spheres: each is marked shown to him and not streamed in.
void ResetListedCheckpointsFor(CPlayerPool& player);
void ResetListedSpheresFor(CPlayerPool& player);

void HandleColourListRequest(CPlayerPool& player, CBitReader& in);
void HandleSpawnClassListRequest(CPlayerPool& player, CBitReader& in);
void HandleSpawnScreenListRequest(CPlayerPool& player, CBitReader& in);
void HandleObjectListRequest(CPlayerPool& player, CBitReader& in);
void HandleVehicleListRequest(CPlayerPool& player, CBitReader& in);
void HandlePickupListRequest(CPlayerPool& player, CBitReader& in);
void HandleCheckpointListRequest(CPlayerPool& player, CBitReader& in);
void HandleSphereListRequest(CPlayerPool& player, CBitReader& in);
void HandleBlipListRequest(CPlayerPool& player, CBitReader& in);
void HandleWeaponListRequest(CPlayerPool& player, CBitReader& in);

// The handling list (29) is one message per record, no block: first the vehicles' own records
// in slot order (first field the slot, final bit 1), then the model records by model ID (first
// field the model, final bit 0). Model 149 shares 103's record, which goes once as 103, so the
// number of messages equals the handling count the client was announced.
void WriteHandlingListMessage(CBitWriter& w, const CHandlingData& record, uint16_t id, bool vehicleRecord);
// Writes each message of the list into one writer, emptied before each, and hands it on; gives
// the number of messages.
size_t ForEachHandlingListMessage(const std::function<void(const CBitWriter&)>& each);
void SendHandlingList(const CPlayerPool& player);
void HandleHandlingListRequest(CPlayerPool& player, CBitReader& in);

// 30: the train carriages (slot, place on the track, track).
void WriteTrainRecords(CBitWriter& w);
void WriteTrainList(CBitWriter& w);
void SendTrainList(const CPlayerPool& player);
void HandleTrainListRequest(CPlayerPool& player, CBitReader& in);
