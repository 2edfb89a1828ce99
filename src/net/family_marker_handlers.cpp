/*
 * Turns the clients' reports of entering or leaving a checkpoint or a sphere into script events.
 * One template handles all four cases; its arguments fix the marker kind, the ID limit, the two
 * lookups and the event. Registration passes the dispatcher one table of rows per family. A report
 * whose marker is not found ends without an event.
 */
#include "net/family_marker_handlers.h"

#include "net/dispatch.h"
#include "script/events.h"
#include "world/checkpoint_pool.h"
#include "world/player_pool.h"
#include "world/sphere_pool.h"

// Clears the result first, so a reused struct keeps nothing from an earlier report. The ID must be
// read before the bit.
void ReadMarkerReport(CBitReader& r, SMarkerReport& out) {
    out = SMarkerReport{};
    out.id = r.ReadCompactId();
    out.own = r.ReadBit();
}

namespace {

// The own bit names one of the sender's own markers (his row of the client table), never
// another player's; without it the world one. The ID is checked before either lookup.
template <EEventArg Kind, size_t Max, auto LookupWorld, auto LookupClient, EEvent Event>
void HandleMarker(CPlayerPool& p, CBitReader& r) {
    SMarkerReport rep;
    ReadMarkerReport(r, rep);
    // Valid IDs run from 0 to Max - 1, so an ID equal to Max is already dropped.
    if (rep.id >= Max) return;
    const uint8_t owner = static_cast<uint8_t>(p.Id());
    const bool found = rep.own ? LookupClient(owner, rep.id) != nullptr : LookupWorld(rep.id) != nullptr;
    if (!found) return;
    // The owner tells scripts which table the ID belongs to. If player 4 reports marker 7 with the
    // own bit, the event carries 7 and owner 4; without the bit it carries 7 and -1.
    RaiseEvent(Event, {PlayerArg(p.Id()), EntityArg(Kind, rep.id, rep.own ? owner : -1)});
}

constexpr FamilyHandler HandleEnterCheckpoint = HandleMarker<EEventArg::Checkpoint, MAX_CHECKPOINTS, LookupCheckpoint,
                                                             LookupClientCheckpoint, EEvent::PlayerEnterCheckpoint>;
constexpr FamilyHandler HandleExitCheckpoint = HandleMarker<EEventArg::Checkpoint, MAX_CHECKPOINTS, LookupCheckpoint,
                                                            LookupClientCheckpoint, EEvent::PlayerExitCheckpoint>;
constexpr FamilyHandler HandleEnterSphere =
    HandleMarker<EEventArg::Sphere, MAX_SPHERES, LookupSphere, LookupClientSphere, EEvent::PlayerEnterSphere>;
constexpr FamilyHandler HandleExitSphere =
    HandleMarker<EEventArg::Sphere, MAX_SPHERES, LookupSphere, LookupClientSphere, EEvent::PlayerExitSphere>;

// Enter is 0 and exit is 1, in this table and in the sphere table alike.
const CHandlerRow CHECKPOINT_MESSAGE_ROWS[] = {
    HANDLER_ROW(0, ConnState::Accepted, HandleEnterCheckpoint),
    HANDLER_ROW(1, ConnState::Accepted, HandleExitCheckpoint),
};

const CHandlerRow SPHERE_MESSAGE_ROWS[] = {
    HANDLER_ROW(0, ConnState::Accepted, HandleEnterSphere),
    HANDLER_ROW(1, ConnState::Accepted, HandleExitSphere),
};

}  // namespace

// The row counts are computed from the arrays, so a new row needs no change here.
void RegisterMarkerMessageHandlers() {
    RegisterFamilyHandlers(ID_CHECKPOINT_MESSAGE, CHECKPOINT_MESSAGE_ROWS,
                           sizeof CHECKPOINT_MESSAGE_ROWS / sizeof CHECKPOINT_MESSAGE_ROWS[0]);
    RegisterFamilyHandlers(ID_SPHERE_MESSAGE, SPHERE_MESSAGE_ROWS,
                           sizeof SPHERE_MESSAGE_ROWS / sizeof SPHERE_MESSAGE_ROWS[0]);
}
