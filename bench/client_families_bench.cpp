// One driver sync report over a full player table, at the dispatcher: read, stored in the
// vehicle and the player, the events raised (no script loaded), then the full and the reduced
// message built once each. Without a running peer the relay's sends return at once, so this is
// the server's own share of the cost, beside BM_SendOnFootSync.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "net/codec.h"
#include "net/dispatch.h"
#include "net/family_vehicle.h"
#include "net/family_vehicle_handlers.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"

namespace {

void BM_DriverSyncReport(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    for (int i = 0; i < players; ++i) {
        CPlayerPool* p = AllocatePlayer(static_cast<uint8_t>(i));
        p->m_accepted = true;
        p->m_joined = true;
        p->m_position.x = static_cast<float>(i % 2 ? i : -i);
    }
    ClearFamilyHandlers();
    RegisterVehicleMessageHandlers();
    CVehiclePool* vehicle = AllocateVehicle();
    CPlayerPool& driver = *LookupPlayer(0);

    CBitWriter report;
    report.WriteUInt8(ID_VEHICLE_MESSAGE);
    report.WriteUInt8(VR_DRIVER_SYNC);
    report.WriteCompactId(static_cast<uint16_t>(vehicle->GetID()));
    report.WriteVector(10.0f, 20.0f, 5.0f);
    report.WriteBit(true);
    for (int i = 0; i < 3; ++i) report.WriteFloat(1.0f);
    report.WriteBit(true);
    for (int i = 0; i < 3; ++i) report.WriteFloat(0.1f);
    for (int i = 0; i < 9; ++i) report.WriteFloat(0.5f);
    report.WriteFloat(90.0f);
    report.WriteBit(false);

    CIncomingMessage m;
    m.data = report.GetData();
    m.length = report.GetNumberOfBytesUsed();
    m.systemIndex = driver.Id();
    m.guid = driver.m_guid;
    CBitWriter full;
    CBitWriter reduced;
    for (auto _ : state) {
        DispatchMessage(m);
        full.Reset();
        reduced.Reset();
        WriteDriverSync(full, driver, *vehicle);
        WriteDriverSyncReduced(reduced, driver, *vehicle);
        benchmark::DoNotOptimize(full.GetData());
        benchmark::DoNotOptimize(reduced.GetData());
    }
    state.SetItemsProcessed(state.iterations() * (players - 1));
    ClearFamilyHandlers();
    ReleaseAllVehicles();
    ReleaseAllPlayers();
}
BENCHMARK(BM_DriverSyncReport)->Arg(32)->Arg(64)->Arg(127);

}  // namespace
