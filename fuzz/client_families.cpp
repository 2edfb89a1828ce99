// Client messages of families 129, 131, 132, 133, 136 and 137 fed through the dispatcher with
// the real rows, for a joined player, with a vehicle, a pickup, world and client markers in
// place so the handlers' paths past their lookups run too. The first input byte picks the
// family (and, for 129, whether a timestamp comes first), the rest is the message after it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MessageIdentifiers.h"
#include "core/settings.h"
#include "net/dispatch.h"
#include "net/family_content_handlers.h"
#include "net/family_marker_handlers.h"
#include "net/family_pickup_handlers.h"
#include "net/family_script_handlers.h"
#include "net/family_vehicle_handlers.h"
#include "world/checkpoint_pool.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"
#include "world/sphere_pool.h"
#include "world/vehicle_pool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CPlayerPool* player = [] {
        g_settings.output_console = false;  // the log stays closed: no banner was written
        RegisterVehicleMessageHandlers();
        RegisterPickupMessageHandlers();
        RegisterMarkerMessageHandlers();
        RegisterScriptMessageHandlers();
        RegisterContentMessageHandlers();
        CPlayerPool* p = AllocatePlayer(0);
        p->m_accepted = true;
        p->m_joined = true;
        AllocateVehicle();
        AllocatePickup()->SetFlag(PICKUP_INSTANT_RESPAWN, true);
        AllocatePickup();
        AllocateCheckpoint();
        AllocateSphere();
        AllocateClientCheckpoint(0);
        AllocateClientSphere(0);
        return p;
    }();
    if (size == 0) return 0;
    static const uint8_t kFamilies[] = {129, 131, 132, 133, 136, 137};
    const uint8_t family = kFamilies[data[0] % 6];
    std::vector<uint8_t> message;
    if (family == 129 && (data[0] & 0x80)) {
        message.push_back(ID_TIMESTAMP);
        message.insert(message.end(), 8, 0);
    }
    message.push_back(family);
    message.insert(message.end(), data + 1, data + size);
    // A picked-up pickup stays hidden; let the next input take it again.
    if (CPickupPool* p = LookupPickup(1)) p->SetFlag(PICKUP_PICKED_UP, false);
    if (CVehiclePool* v = LookupVehicle(0)) v->SetWrecked(false);

    CIncomingMessage m;
    m.data = message.data();
    m.length = message.size();
    m.systemIndex = player->Id();
    m.guid = player->m_guid;
    DispatchMessage(m);
    return 0;
}
