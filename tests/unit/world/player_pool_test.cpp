/*
 * Exercises player records from connection to departure: start values, names, searches, spawning
 * and the handles that outlive a record. Allocation enters a record both in a table indexed by
 * player ID and in a list kept in connection order, and deletion takes it out of both. Records are
 * reference counted, so one can remain in memory after its ID has gone to somebody else. Several
 * tests therefore check that cleanup for a leaving player happens at deletion and not at the last
 * release.
 */
#include "world/player_pool.h"

#include <gtest/gtest.h>

#include <string>

#include "world/spawn_pool.h"

namespace {

// Both tables are global, so whatever a test leaves in them would change the IDs and counts seen
// by the next one.
class Players : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseAllPlayers();
        ReleaseAllSpawnClasses();
    }
};

}  // namespace

TEST_F(Players, NewRecordStartValues) {
    CPlayerPool* p = AllocatePlayer(7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_id, 7);
    EXPECT_EQ(p->GetName(), "Player");
    EXPECT_STREQ(p->GetColouredName(), "");
    EXPECT_STREQ(p->m_addressText, "0.0.0.0");
    EXPECT_FALSE(p->m_joined);
    EXPECT_FALSE(p->m_accepted);
    EXPECT_EQ(p->m_ping, -1);
    EXPECT_EQ(p->m_health, 100);
    // 255 lies outside the islands 1 to 3 that ApplySpawnClass sets, so an unspawned player can be
    // told from one on an island.
    EXPECT_EQ(p->m_island, 255);
    EXPECT_EQ(p->m_team, 255);
    EXPECT_EQ(p->m_entryDoor, 127);
    EXPECT_EQ(p->m_marker, 2);
    EXPECT_EQ(p->m_markerScale, 2);
    EXPECT_EQ(p->m_alpha, 255);
    EXPECT_TRUE(p->m_nametag);
    EXPECT_EQ(p->m_nametagColour.a, 255);
    EXPECT_FLOAT_EQ(p->m_upperBoundary.z, 2500.0f);
    EXPECT_FLOAT_EQ(p->m_lowerBoundary.x, -2500.0f);
    EXPECT_EQ(p->m_flags, 0);
    EXPECT_TRUE(p->m_vehicle.IsNull());
    // A new record has a single reference, which deletion gives up. Code that keeps the pointer
    // across a deletion needs an AddRef of its own first.
    EXPECT_EQ(p->RefCount(), 1);
    EXPECT_EQ(p->m_refreshTime, p->m_memoryCheckTime);
    EXPECT_EQ(PlayerTable.Count(), 1u);
    EXPECT_EQ(LookupPlayer(7), p);
}

TEST_F(Players, TableAndListFollowConnections) {
    // Valid IDs run from 0 to 127; the first one past the end and 255 are both refused without a
    // record being made.
    EXPECT_EQ(AllocatePlayer(128), nullptr);
    EXPECT_EQ(AllocatePlayer(255), nullptr);
    EXPECT_EQ(LookupPlayer(128), nullptr);
    CPlayerPool* a = AllocatePlayer(10);
    CPlayerPool* b = AllocatePlayer(2);
    CPlayerPool* c = AllocatePlayer(127);
    ASSERT_EQ(PlayerList().size(), 3u);
    EXPECT_EQ(PlayerList()[0], a);  // connection order, not ID order
    EXPECT_EQ(PlayerList()[1], b);
    EXPECT_TRUE(DeletePlayer(b));
    EXPECT_FALSE(DeletePlayer(nullptr));
    EXPECT_EQ(LookupPlayer(2), nullptr);
    EXPECT_EQ(PlayerTable.Count(), 2u);
    ASSERT_EQ(PlayerList().size(), 2u);
    // The list closes the gap, so c moves from index 2 to index 1. A list index is no lasting way
    // to name a player.
    EXPECT_EQ(PlayerList()[1], c);

    // A record the network never closed is replaced, not leaked, when its slot is given again.
    CPlayerPool* again = AllocatePlayer(10);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(LookupPlayer(10), again);
    EXPECT_EQ(PlayerTable.Count(), 2u);
    EXPECT_EQ(PlayerList().size(), 2u);
}

// A name of up to 62 characters is accepted, the empty one included. A longer one is refused
// whole, not cut, and the old name stays.
TEST_F(Players, SetNameLimits) {
    CPlayerPool* p = AllocatePlayer(0);
    struct Case {
        size_t length;
        bool accepted;
    };
    const Case cases[] = {{1, true}, {61, true}, {62, true}, {63, false}, {64, false}, {500, false}, {0, true}};
    for (const Case& c : cases) {
        // Set anew for each case, so that a refused name can be seen to have left the earlier one
        // in place.
        p->SetName("Before");
        const std::string name(c.length, 'n');
        EXPECT_EQ(p->SetName(name.c_str()), c.accepted) << c.length;
        EXPECT_EQ(p->GetName(), c.accepted ? name : "Before") << c.length;
    }
    EXPECT_FALSE(p->SetName(nullptr));

    // The coloured name follows another rule: 200 characters are cut to the first 128, and null
    // empties it.
    const std::string longName(200, 'c');
    p->SetColouredName(longName.c_str());
    EXPECT_EQ(std::string(p->GetColouredName()), longName.substr(0, 128));
    p->SetColouredName(nullptr);
    EXPECT_STREQ(p->GetColouredName(), "");
}

TEST_F(Players, NameSearches) {
    // The IDs fall in connection order, 5, 1, 0, so a search that ran by ID would give a different
    // answer for "ob", which is in both Bob and Robert.
    AllocatePlayer(5)->SetName("Alice");
    AllocatePlayer(1)->SetName("Bob");
    AllocatePlayer(0)->SetName("Robert");
    EXPECT_EQ(FindPlayerByName("Bob"), LookupPlayer(1));
    EXPECT_EQ(FindPlayerByName("bob"), nullptr);                // exact, case included
    EXPECT_EQ(FindPlayerByPartialName("ob"), LookupPlayer(1));  // first in connection order
    // The partial search ignores case, unlike the exact one.
    EXPECT_EQ(FindPlayerByPartialName("ROB"), LookupPlayer(0));
    EXPECT_EQ(FindPlayerByPartialName("zzz"), nullptr);
    EXPECT_EQ(FindPlayerByPartialName(nullptr), nullptr);
}

TEST_F(Players, LeavingPlayerIsUnignoredByEveryone) {
    CPlayerPool* a = AllocatePlayer(1);
    CPlayerPool* b = AllocatePlayer(2);
    a->m_ignores[2] = true;
    b->m_ignores[2] = true;  // even his own entry
    a->m_ignores[3] = true;
    DeletePlayer(b);
    EXPECT_FALSE(a->m_ignores[2]);
    // The deletion clears the entry for the leaving ID alone; the one for ID 3 stays, although
    // nobody has that ID here.
    EXPECT_TRUE(a->m_ignores[3]);
    CPlayerPool* newcomer = AllocatePlayer(2);
    EXPECT_FALSE(newcomer->m_ignores[2]);
}

TEST_F(Players, ApplySpawnClass) {
    CPlayerPool* p = AllocatePlayer(0);
    CSpawnClass* spawnClass = AllocateSpawnClass();
    // An x of 700 also decides the island, since it is worked out from the position copied out of
    // the class.
    spawnClass->m_position = {700.0f, 1.0f, 2.0f};
    spawnClass->m_angle = 90.0f;
    spawnClass->m_colour = 4;
    spawnClass->m_team = 3;
    spawnClass->m_skin = 11;
    p->m_spawnClass = 0;
    // Low health and some armour, to show that spawning resets them to 100 and 0.
    p->m_health = 5;
    p->m_armour = 50;
    p->ApplySpawnClass();
    EXPECT_FLOAT_EQ(p->m_position.x, 700.0f);
    EXPECT_FLOAT_EQ(p->m_angle, 90.0f);
    EXPECT_EQ(p->m_colour, 4);
    EXPECT_EQ(p->m_team, 3);
    EXPECT_EQ(p->m_skin, 11);
    EXPECT_EQ(p->m_island, 1);
    EXPECT_TRUE(p->HasFlag(PLAYER_SPAWNED));
    EXPECT_EQ(p->m_health, 100);
    EXPECT_EQ(p->m_armour, 0);

    // Without a class (ID 200) only island, flag, health and armour change.
    struct Case {
        float x;
        uint8_t island;
    };
    // Both borders belong to island 2's side or above: x from 650 up is island 1, from -120 up to
    // below 650 island 2, and anything lower island 3.
    const Case cases[] = {{650.0f, 1}, {649.9f, 2}, {-120.0f, 2}, {-120.1f, 3}, {0.0f, 2}};
    for (const Case& c : cases) {
        // Allocating ID 1 again replaces the record of the previous round, so each case starts
        // without the spawned flag.
        CPlayerPool* q = AllocatePlayer(1);
        q->m_spawnClass = 200;
        q->m_position.x = c.x;
        q->m_skin = 9;
        q->ApplySpawnClass();
        EXPECT_EQ(q->m_island, c.island) << c.x;
        EXPECT_EQ(q->m_skin, 9);
        EXPECT_TRUE(q->HasFlag(PLAYER_SPAWNED));
        EXPECT_EQ(q->m_health, 100);
    }
}

// Each case puts one or two flags on a fresh player with times in the past and runs one tick.
// A script call may hold the leaving player past his removal; a newcomer who gets his ID
// meanwhile must not lose what others keep for it when the old record finally goes.
TEST_F(Players, LateReleaseOfALeftPlayerLeavesTheNewcomerAlone) {
    CPlayerPool* a = AllocatePlayer(1);
    CPlayerPool* old = AllocatePlayer(2);
    old->AddRef();  // a call frame
    DeletePlayer(old);
    CPlayerPool* newcomer = AllocatePlayer(2);
    // The extra reference keeps the old record in memory, so the newcomer cannot have been given
    // the same address.
    ASSERT_NE(newcomer, old);
    a->m_ignores[2] = true;
    // This is the final release. If it repeated the cleanup by ID, it would clear the entry that a
    // now keeps for the newcomer.
    old->Release();
    EXPECT_TRUE(a->m_ignores[2]);
    EXPECT_EQ(LookupPlayer(2), newcomer);
}

TEST_F(Players, HandleOfALeftPlayer) {
    CPlayerPool* p = AllocatePlayer(6);
    const CEntityHandle handle = PlayerTable.HandleOf(p);
    EXPECT_EQ(handle.kind, EntityKind::Player);
    EXPECT_EQ(PlayerTable.Resolve(handle), p);
    DeletePlayer(p);  // freed: the handle must not be followed into it
    EXPECT_EQ(PlayerTable.Resolve(handle), nullptr);
    CPlayerPool* next = AllocatePlayer(6);
    // Resolve accepts whoever now holds the ID, while ResolveExact also requires the player the
    // handle was made for. Use the exact form where acting on a successor would be wrong.
    EXPECT_EQ(PlayerTable.Resolve(handle), next);
    EXPECT_EQ(PlayerTable.ResolveExact(handle), nullptr);
}
