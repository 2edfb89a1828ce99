// The entity-kind registry: the codes derived from its rows and the loops over them.
#include "world/entity_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/family_game.h"
#include "world/player_pool.h"
#include "world/spawn_pool.h"

namespace {

// The tests fill the global player, class and screen tables, which are emptied afterwards because
// the counts below expect to start from zero.
class EntityKinds : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseAllPlayers();
        ReleaseAllSpawnClasses();
        ReleaseAllSpawnScreens();
    }
};

// Kept at namespace level because RecordLine receives only a label and a count, with no argument
// that could carry a destination.
std::vector<std::string> g_lines;
void RecordLine(const char* label, size_t count) {
    g_lines.push_back(std::string(label) + " " + std::to_string(count));
}

}  // namespace

TEST_F(EntityKinds, ScriptCodesFromTheRows) {
    struct Case {
        uint32_t code;
        OwnedKind owned;  // as a reference code
    };
    // OWNED_NONE answers both for codes that name no reference at all, such as a string or the
    // unnamed 8 and 21, and for some entity kinds, such as players and spawn classes.
    const Case cases[] = {
        {SCRIPT_ARG_STRING, OWNED_NONE},
        {SCRIPT_ARG_USERPOINTER, OWNED_NONE},
        {SCRIPT_ENTITY_PLAYER, OWNED_NONE},
        {SCRIPT_ENTITY_VEHICLE, OWNED_VEHICLE},
        {SCRIPT_ENTITY_PICKUP, OWNED_PICKUP},
        {8, OWNED_NONE},
        {SCRIPT_ENTITY_CHECKPOINT, OWNED_CHECKPOINT},
        {SCRIPT_ENTITY_SPHERE, OWNED_SPHERE},
        {SCRIPT_ENTITY_SPAWNCLASS, OWNED_NONE},
        {SCRIPT_ARG_VECTOR, OWNED_NONE},
        {SCRIPT_ARG_SOCKET, OWNED_NONE},  // a call result only; 13 names no reference
        {SCRIPT_ARG_TIMER, OWNED_NONE},
        {SCRIPT_ARG_NULL, OWNED_NONE},
        {SCRIPT_ENTITY_OBJECT, OWNED_OBJECT},
        {SCRIPT_ENTITY_BLIP, OWNED_BLIP},
        {SCRIPT_ENTITY_TIMER, OWNED_TIMER},
        {SCRIPT_ENTITY_SOCKET, OWNED_SOCKET},
        {SCRIPT_ENTITY_HASHTABLE, OWNED_HASHTABLE},
        {21, OWNED_NONE},
        {SCRIPT_ENTITY_NONE, OWNED_NONE},
    };
    for (const Case& c : cases) {
        // Adds the code to a failure message, since all cases share one check.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(OwnedKindOf(c.code), c.owned);
    }
    // The kinds passed to event handlers as instances (the entity arguments of script/events.h).
    std::vector<EntityKind> eventKinds;
    // argUse is a set of bits, so a row may have other uses besides events. The kinds are
    // collected in row order, which makes the expected list depend on the order of the rows as
    // well.
    for (size_t i = 0; i < g_entityKindCount; ++i)
        if (g_entityKinds[i].argUse & ARG_USE_EVENT) eventKinds.push_back(g_entityKinds[i].kind);
    EXPECT_EQ(eventKinds,
              std::vector<EntityKind>({EntityKind::Player, EntityKind::Vehicle, EntityKind::Pickup,
                                       EntityKind::Checkpoint, EntityKind::ClientCheckpoint, EntityKind::Sphere,
                                       EntityKind::ClientSphere, EntityKind::SpawnClass}));
    // A shared code names the world kind, not its per-player twin.
    ASSERT_NE(EntityKindOfScriptCode(SCRIPT_ENTITY_SPHERE), nullptr);
    EXPECT_EQ(EntityKindOfScriptCode(SCRIPT_ENTITY_SPHERE)->kind, EntityKind::Sphere);
    // The hash table code has an owned kind, as the cases above show, but no row in the registry,
    // so the lookup gives null.
    EXPECT_EQ(EntityKindOfScriptCode(SCRIPT_ENTITY_HASHTABLE), nullptr);
    // The per-player kinds and the owned lists a leaving player's entities are taken from.
    std::vector<OwnedKind> perPlayer;
    for (size_t i = 0; i < g_entityKindCount; ++i)
        if (g_entityKinds[i].perPlayer) perPlayer.push_back(g_entityKinds[i].owned);
    // The per-player rows carry the same owned kinds that the shared script codes give for their
    // world twins.
    EXPECT_EQ(perPlayer, std::vector<OwnedKind>({OWNED_CHECKPOINT, OWNED_SPHERE, OWNED_BLIP}));
}

TEST_F(EntityKinds, LoopsCountReleaseAndCleanUp) {
    // Gaps between the IDs tell a count of live players (3) from one taken from the highest ID.
    CPlayerPool* a = AllocatePlayer(0);
    AllocatePlayer(3);
    AllocatePlayer(9);
    AllocateSpawnClass();
    AllocateSpawnClass();
    AllocateSpawnScreen();

    // The vector outlives a test, so lines from an earlier run must go first.
    g_lines.clear();
    ForEachSummaryLine(1, 1, RecordLine);
    ForEachSummaryLine(2, 255, RecordLine);
    // Both calls append to the same vector and together name each label once. A kind without
    // entities still gets its line, with 0.
    EXPECT_EQ(g_lines, std::vector<std::string>({"Custom Colours 0", "Classes 2", "Spawnscreens 1", "Vehicles 0",
                                                 "Objects 0", "Pickups 0"}));

    const SPoolCounts counts = CurrentPoolCounts();
    EXPECT_EQ(counts.players, 3u);
    EXPECT_EQ(counts.spawnClasses, 2u);
    EXPECT_EQ(counts.spawnScreens, 1u);
    // The counts are unsigned and small, so the sum is 0 only if each of them is.
    EXPECT_EQ(counts.vehicles + counts.objects + counts.pickups + counts.blips, 0u);

    for (StreamPass pass : {STREAM_NONE, STREAM_VEHICLES, STREAM_PICKUPS, STREAM_CHECKPOINTS, STREAM_SPHERES})
        EXPECT_EQ(StreamPassCount(pass), 0u) << static_cast<int>(pass);

    // Player 0 ignores player 3. The cleanup for 3 must clear that flag in the records of the
    // others, or the next player given ID 3 would be ignored from the start.
    a->m_ignores[3] = true;
    RunPlayerLeftCleanups(3);
    EXPECT_FALSE(a->m_ignores[3]);

    ReleaseAllEntityKinds();
    EXPECT_EQ(PlayerTable.Count(), 0u);
    // The player list has to empty together with the table, or it would still name released
    // players.
    EXPECT_TRUE(PlayerList().empty());
    EXPECT_EQ(SpawnClassTable.Count(), 0u);
    EXPECT_EQ(SpawnScreenTable.Count(), 0u);
}

namespace {
// Records the hook calls in order; at namespace level, lambdas without captures can reach it.
std::vector<std::string> g_hookCalls;
}  // namespace

// A kind whose table lives above the world takes part in the loops through its registered hooks.
TEST_F(EntityKinds, RegisteredHooksJoinTheLoops) {
    g_hookCalls.clear();
    CEntityKindHooks timers;
    timers.liveCount = [] { return size_t{3}; };
    timers.releaseAll = [] { g_hookCalls.push_back("release timers"); };
    timers.playerLeft = [](uint8_t id) { g_hookCalls.push_back("timers of " + std::to_string(id)); };
    SetEntityKindHooks(EntityKind::Timer, timers);
    CEntityKindHooks spawnClasses;  // the row's own hooks win over registered ones
    spawnClasses.liveCount = [] { return size_t{99}; };
    SetEntityKindHooks(EntityKind::SpawnClass, spawnClasses);

    EXPECT_EQ(LiveCount(EntityKindInfo(EntityKind::Timer)), 3u);
    // The row counts its own empty table, so the registered 99 is not used.
    EXPECT_EQ(LiveCount(EntityKindInfo(EntityKind::SpawnClass)), 0u);
    // No player has ID 7 here: the hook is called with the ID alone and needs no player record.
    RunPlayerLeftCleanups(7);
    ReleaseAllEntityKinds();
    EXPECT_EQ(g_hookCalls, std::vector<std::string>({"timers of 7", "release timers"}));

    // Hooks are global and TearDown does not remove them, so they are reset here; otherwise later
    // tests would count three timers.
    SetEntityKindHooks(EntityKind::Timer, {});
    SetEntityKindHooks(EntityKind::SpawnClass, {});
    // A kind with neither its own nor registered hooks counts as having no live entities.
    EXPECT_EQ(LiveCount(EntityKindInfo(EntityKind::Timer)), 0u);
}
