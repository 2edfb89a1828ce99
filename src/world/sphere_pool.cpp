/*
 * Keeps world spheres and each owner's client spheres, and takes back their streaming marks when
 * they are removed. Creating or deleting a world sphere recomputes the stream interval and hands
 * it to the sink if one is set; client spheres do not affect it. Removal runs ForgetStreamed while
 * the sphere is still in its table, so the players' counts follow the bytes.
 */
#include "world/sphere_pool.h"

#include "world/per_player.h"
#include "world/player_pool.h"

CSphereTable SphereTable;
CClientSphereTable ClientSphereTable;

namespace {

constexpr uint64_t SPHERE_INTERVAL_FLOOR_MS = 1000;
constexpr size_t SPHERES_BEFORE_SCALING = 125;
constexpr uint64_t SPHERE_INTERVAL_PER_SPHERE_MS = 8;

// Thread: game loop.
uint64_t g_interval = SPHERE_INTERVAL_FLOOR_MS;
void (*g_sink)(uint64_t) = nullptr;

void StoreInterval(uint64_t ms) {
    g_interval = ms;
    if (g_sink) g_sink(ms);
}

void RecomputeInterval() {
    StoreInterval(SphereStreamIntervalFor(SphereTable.Count()));
}

}  // namespace

void CSpherePool::SetShownTo(uint8_t player, uint8_t value) {
    // The byte is stored as given, while IsShownTo only asks whether it is nonzero.
    ForPlayerBytes(player, value != 0, [&](uint8_t id) { m_shown[id] = value; });
}

void CSpherePool::SetColour(int32_t red, int32_t green, int32_t blue) {
    m_red = red;
    m_green = green;
    m_blue = blue;
}

void CSpherePool::ForgetStreamed() {
    for (uint8_t id = 0; id < MAX_PLAYERS; ++id) {
        // Clearing the byte as it is counted makes a second call harmless: no player's count is
        // lowered twice for one sphere.
        if (!m_streamed[id]) continue;
        m_streamed[id] = 0;
        if (CPlayerPool* player = LookupPlayer(id))
            if (player->m_streamedSpheres > 0) --player->m_streamedSpheres;
    }
}

uint64_t SphereStreamIntervalFor(size_t worldSpheres) {
    // The two branches meet without a jump: 124 spheres give 1000 ms, 125 give 8 * 125 = 1000, and
    // 250 give 2000.
    if (worldSpheres < SPHERES_BEFORE_SCALING) return SPHERE_INTERVAL_FLOOR_MS;
    return SPHERE_INTERVAL_PER_SPHERE_MS * worldSpheres;
}

void SetSphereIntervalSink(void (*sink)(uint64_t ms)) {
    g_sink = sink;
}

uint64_t CurrentSphereStreamInterval() {
    return g_interval;
}

CSpherePool* AllocateSphere() {
    CSpherePool* sphere = SphereTable.Allocate();
    if (sphere) RecomputeInterval();
    return sphere;
}

bool DeleteSphere(CSpherePool* sphere) {
    if (!sphere || SphereTable.Lookup(sphere->GetId()) != sphere) return false;
    // Must come before Delete, which gives up the table's hold on the sphere; the interval follows
    // afterwards because it needs the lowered count.
    sphere->ForgetStreamed();
    SphereTable.Delete(sphere);
    RecomputeInterval();
    return true;
}

CSpherePool* LookupSphere(uint16_t id) {
    return SphereTable.Lookup(id);
}

size_t FindFreeSphereSlot() {
    return SphereTable.FindFreeSlot();
}

void ReleaseAllSpheres() {
    SphereTable.ForEach([](CSpherePool* s) { s->ForgetStreamed(); });
    SphereTable.ReleaseAll();
    // The same value SphereStreamIntervalFor gives for a count of 0.
    StoreInterval(SPHERE_INTERVAL_FLOOR_MS);
}

CSpherePool* AllocateClientSphere(uint8_t owner) {
    return ClientSphereTable.Allocate(owner);
}

bool DeleteClientSphere(CSpherePool* sphere) {
    // World spheres carry owner 255 and are turned away here, before the owner is used to pick a
    // row.
    if (!sphere || sphere->GetOwner() >= MAX_PLAYERS) return false;
    if (ClientSphereTable.Lookup(sphere->m_owner, sphere->GetId()) != sphere) return false;
    sphere->ForgetStreamed();
    return ClientSphereTable.Delete(sphere);
}

CSpherePool* LookupClientSphere(uint8_t owner, uint16_t id) {
    return ClientSphereTable.Lookup(owner, id);
}

size_t FindFreeClientSphereSlot(uint8_t owner) {
    return ClientSphereTable.FindFreeSlot(owner);
}

void ReleasePlayerClientSpheres(uint8_t owner) {
    ClientSphereTable.ForEachOf(owner, [](CSpherePool* s) { s->ForgetStreamed(); });
    ClientSphereTable.ReleasePlayer(owner);
}

void ReleaseAllClientSpheres() {
    for (uint8_t owner = 0; owner < MAX_PLAYERS; ++owner)
        ClientSphereTable.ForEachOf(owner, [](CSpherePool* s) { s->ForgetStreamed(); });
    ClientSphereTable.ReleaseAll();
}

size_t LiveSphereCount() {
    return SphereTable.Count();
}

size_t LiveClientSphereCount() {
    return ClientSphereTable.Count();
}

void SpherePlayerLeft(uint8_t id) {
    if (id >= MAX_PLAYERS) return;
    SphereTable.ForEach([id](CSpherePool* s) {
        // Only the bytes are cleared, so the next player with this ID starts fresh; the streamed
        // count sits in the leaving player's own record and goes with it.
        s->m_streamed[id] = 0;
        s->m_shown[id] = 0;
    });
}

void ClientSpherePlayerLeft(uint8_t id) {
    ReleasePlayerClientSpheres(id);
}
