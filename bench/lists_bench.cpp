// The world-state lists as one reply each, built and compressed without a peer: the vehicle list
// over 2500 vehicles, the object and pickup lists over 5000 at scattered positions (so the
// compressed vectors do not repeat), and the handling list over 2500 tuned vehicles (2500 + 1
// messages, each written into one reused writer). allocs_per_reply counts heap allocations
// inside the timed loop, per reply; records_per_reply says how many records it holds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "core/handling_data.h"
#include "net/codec.h"
#include "net/family_lists.h"
#include "world/entity_kinds.h"
#include "world/object_pool.h"
#include "world/pickup_pool.h"
#include "world/vehicle_pool.h"

uint64_t BenchAllocationCount();  // bench/query_bench.cpp

namespace {

constexpr float AREA = 6000.0f;

template <typename Reply>
void RunReply(benchmark::State& state, size_t records, Reply&& reply) {
    reply();  // warm up
    const uint64_t before = BenchAllocationCount();
    for (auto _ : state) reply();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["allocs_per_reply"] =
        benchmark::Counter(static_cast<double>(BenchAllocationCount() - before) / iterations);
    state.counters["records_per_reply"] = benchmark::Counter(static_cast<double>(records));
}

template <typename Write>
void RunList(benchmark::State& state, size_t records, Write write) {
    size_t bytes = 0;
    RunReply(state, records, [&] {
        CBitWriter w;
        write(w);
        bytes = w.GetNumberOfBytesUsed();
        benchmark::DoNotOptimize(w.GetData());
    });
    state.counters["bytes_per_reply"] = benchmark::Counter(static_cast<double>(bytes));
}

void BM_VehicleList(benchmark::State& state) {
    std::mt19937 rng(22);
    std::uniform_real_distribution<float> at(-AREA / 2, AREA / 2);
    for (size_t i = 0; i < MAX_VEHICLES; ++i) {
        CVehiclePool* v = AllocateVehicle();
        v->SetModel(static_cast<uint16_t>(90 + i % 30));
        v->m_position = {at(rng), at(rng), at(rng) / 100.0f};
        v->m_angle = at(rng) / 1000.0f;
    }
    RunList(state, MAX_VEHICLES, WriteVehicleList);
    ReleaseAllEntityKinds();
}
BENCHMARK(BM_VehicleList)->Unit(benchmark::kMillisecond);

void BM_ObjectList(benchmark::State& state) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> at(-AREA / 2, AREA / 2);
    for (size_t i = 0; i < MAX_OBJECTS; ++i) {
        CObjectPool* o = AllocateObject();
        o->m_model = static_cast<int32_t>(300 + i % 1000);
        o->m_position = {at(rng), at(rng), at(rng) / 100.0f};
        o->m_rotation = {at(rng) / 1000.0f, at(rng) / 1000.0f, at(rng) / 1000.0f};
    }
    RunList(state, MAX_OBJECTS, WriteObjectList);
    ReleaseAllEntityKinds();
}
BENCHMARK(BM_ObjectList)->Unit(benchmark::kMillisecond);

void BM_PickupList(benchmark::State& state) {
    std::mt19937 rng(24);
    std::uniform_real_distribution<float> at(-AREA / 2, AREA / 2);
    for (size_t i = 0; i < MAX_PICKUPS; ++i) {
        CPickupPool* p = AllocatePickup();
        p->m_model = static_cast<int32_t>(i % 400);
        p->m_position = {at(rng), at(rng), at(rng) / 100.0f};
    }
    RunList(state, MAX_PICKUPS, WritePickupList);
    ReleaseAllEntityKinds();
}
BENCHMARK(BM_PickupList)->Unit(benchmark::kMillisecond);

// 2500 own records and model 90's: 2501 messages per reply.
void BM_HandlingList(benchmark::State& state) {
    BuildDefaultHandlingData();
    for (size_t i = 0; i < MAX_VEHICLE_HANDLING; ++i) AllocateVehicleHandling(90)->mass = 1000.0f + i;
    size_t messages = 0;
    RunReply(state, MAX_VEHICLE_HANDLING + 1, [&] {
        messages = ForEachHandlingListMessage([](const CBitWriter& w) { benchmark::DoNotOptimize(w.GetData()); });
    });
    state.counters["messages_per_reply"] = benchmark::Counter(static_cast<double>(messages));
    FreeHandlingData();
}
BENCHMARK(BM_HandlingList)->Unit(benchmark::kMillisecond);

}  // namespace
