// The per-receiver relay decision over a full server: 127 receivers of one subject's report.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "net/family_player.h"
#include "net/relay.h"
#include "world/player_pool.h"

namespace {

struct Receivers {
    float pos[128][3];
    uint8_t world[128];
    uint64_t stamp[128];
};

// nearShare: fraction of receivers inside the radius; the rest spread up to 2000 m, 1 in 8
// of them in another world.
void Fill(Receivers& r, double nearShare) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 128; ++i) {
        const bool isNear = (i % 100) < nearShare * 100;
        const float spread = isNear ? 140.0f : 2000.0f;
        r.pos[i][0] = unit(rng) * spread;
        r.pos[i][1] = unit(rng) * spread;
        r.pos[i][2] = unit(rng) * 20.0f;
        r.world[i] = (!isNear && i % 8 == 0) ? 1 : 0;
        r.stamp[i] = 0;
    }
}

void BM_RelayDecision(benchmark::State& state) {
    Receivers r;
    Fill(r, state.range(0) / 100.0);
    const CRelayRules rules(250, 250);
    const float subject[3] = {0, 0, 0};
    uint64_t now = 1000000;
    for (auto _ : state) {
        int sends = 0;
        for (int q = 1; q < 128; ++q)
            sends += DecideRelay(rules, subject, 0, r.pos[q], r.world[q], r.stamp[q], now, true) != RELAY_SKIP;
        benchmark::DoNotOptimize(sends);
        now += 50;  // 20 reports a second
    }
    state.SetItemsProcessed(state.iterations() * 127);
}
BENCHMARK(BM_RelayDecision)->Arg(100)->Arg(50)->Arg(0);

}  // namespace

// The whole relay of one on-foot report over a full player table: building the full and the
// reduced message once, then the walk. Without a running peer the sends return at once, so
// this is the server's own share of the cost.

namespace {

void BM_SendOnFootSync(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    for (int i = 0; i < players; ++i) {
        CPlayerPool* p = AllocatePlayer(static_cast<uint8_t>(i));
        p->m_position.x = static_cast<float>(i % 2 ? i : -i);  // all within 130 m
        p->m_velocity.x = 1.0f;
    }
    const CPlayerPool& subject = *LookupPlayer(0);
    for (auto _ : state) SendOnFootSync(subject);
    state.SetItemsProcessed(state.iterations() * (players - 1));
    ReleaseAllPlayers();
}
BENCHMARK(BM_SendOnFootSync)->Arg(32)->Arg(64)->Arg(127);

}  // namespace
