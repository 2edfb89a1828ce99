// One vehicle pass and one pickup pass over full tables: 128 joined players, 2500 vehicles or
// 5000 pickups, every client told of every entity, spread so that each player has some in his
// radius and most out. Without a running peer the sends return at once, so this is the walk and
// the decisions. "moving" moves every player by 300 units each pass, so that entities stream in
// and out on every pass. allocs_per_pass counts heap allocations inside the timed loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "core/settings.h"
#include "net/streaming.h"
#include "world/entity_kinds.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"

uint64_t BenchAllocationCount();  // bench/query_bench.cpp

namespace {

constexpr float AREA = 3000.0f;  // entities and players spread over AREA x AREA units

void JoinPlayers(std::mt19937& rng) {
    std::uniform_real_distribution<float> at(-AREA / 2, AREA / 2);
    for (int i = 0; i < 128; ++i) {
        CPlayerPool* p = AllocatePlayer(static_cast<uint8_t>(i));
        p->m_joined = true;
        p->m_position = {at(rng), at(rng), 10.0f};
        p->m_virtualWorld = i % 16 == 0 ? 1 : 0;
    }
}

template <typename Pass>
void RunPass(benchmark::State& state, Pass&& pass) {
    const bool moving = state.range(0) != 0;
    pass();  // settle: the first pass streams in what is near
    const uint64_t before = BenchAllocationCount();
    float step = 300.0f;
    for (auto _ : state) {
        if (moving) {
            for (CPlayerPool* p : PlayerList()) p->m_position.x += step;
            step = -step;
        }
        pass();
    }
    state.counters["allocs_per_pass"] = benchmark::Counter(static_cast<double>(BenchAllocationCount() - before) /
                                                           static_cast<double>(state.iterations()));
}

void BM_StreamVehiclePass(benchmark::State& state) {
    g_settings.stream_radius = 250;
    std::mt19937 rng(42);
    JoinPlayers(rng);
    std::uniform_real_distribution<float> at(-AREA / 2, AREA / 2);
    for (size_t i = 0; i < MAX_VEHICLES; ++i) {
        CVehiclePool* v = AllocateVehicle();
        v->m_position = {at(rng), at(rng), 10.0f};
        if (i % 10 == 0) v->SetDriver(static_cast<uint8_t>(i % 128));
        for (uint8_t id = 0; id < 128; ++id) v->SetKnownTo(id, true);
    }
    RunPass(state, StreamVehicles);
    ReleaseAllEntityKinds();
}
BENCHMARK(BM_StreamVehiclePass)->ArgName("moving")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StreamPickupPass(benchmark::State& state) {
    g_settings.stream_radius = 250;
    std::mt19937 rng(43);
    JoinPlayers(rng);
    std::uniform_real_distribution<float> at(-AREA / 2, AREA / 2);
    for (size_t i = 0; i < MAX_PICKUPS; ++i) {
        CPickupPool* k = AllocatePickup();
        k->m_position = {at(rng), at(rng), 10.0f};
        for (uint8_t id = 0; id < 128; ++id) k->SetKnownTo(id, true);
    }
    RunPass(state, StreamPickups);
    ReleaseAllEntityKinds();
}
BENCHMARK(BM_StreamPickupPass)->ArgName("moving")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
