/*
 * Checks the slot tables that own entities, with small test records in place of the game's own.
 * Allocate builds an entity in the lowest free ID, Delete frees the slot, and handles taken from a
 * live entity are resolved again after removal and reuse. The constructors and destructors of the
 * records keep live counts, through which the tests see whether an entity was really destroyed or
 * is still held by a reference. The later tests cover tables with one row of IDs per player, the
 * rule for per-player bytes and bounded text copies.
 */
#include "world/entity_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/bounded_text.h"
#include "world/per_player.h"
#include "world/per_player_table.h"
#include "world/player_pool.h"

namespace {

// Goes up in constructors and down in destructors, so a value other than 0 after a table is
// emptied means an entity was leaked or destroyed twice. CTestRecord and CTestClientEntity share
// it.
int g_liveRecords = 0;
int g_liveCounted = 0;

// A plain entity without reference counting, destroyed as soon as it is deleted. The table passes
// the ID first and then the arguments of Allocate, so Allocate(42) gives m_value 42.
struct CTestRecord {
    explicit CTestRecord(size_t id, int value = 0) : m_id(id), m_value(value) { ++g_liveRecords; }
    ~CTestRecord() { --g_liveRecords; }
    size_t GetId() const { return m_id; }
    size_t m_id;
    int m_value;
};

// A reference-counted entity: the table holds one reference, and the object lives on after Delete
// while anyone else holds another.
struct CTestCounted : IRefCounter {
    explicit CTestCounted(size_t id) : m_id(id) { ++g_liveCounted; }
    ~CTestCounted() override { --g_liveCounted; }
    size_t GetId() const { return m_id; }
    size_t m_id;
};

// An entity of a per-player table, built from its ID within the row and the player owning that
// row.
struct CTestClientEntity {
    CTestClientEntity(size_t id, uint8_t owner) : m_id(id), m_owner(owner) { ++g_liveRecords; }
    ~CTestClientEntity() { --g_liveRecords; }
    size_t GetId() const { return m_id; }
    size_t GetOwner() const { return m_owner; }
    size_t m_id;
    uint8_t m_owner;
};

// Fills a table of capacity N, checks the IDs, the full-table null, the reuse of a freed ID
// (the lowest one first) and the null lookups at and beyond the capacity.
template <size_t N>
void CheckCapacity(const char* label) {
    // Names the capacity in failure messages. An ASSERT in this function leaves only the function,
    // so the test goes on with the next capacity.
    SCOPED_TRACE(label);
    auto table = std::make_unique<CEntityTable<CTestRecord, N, EntityKind::Object>>();
    for (size_t i = 0; i < N; ++i) {
        CTestRecord* record = table->Allocate();
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->GetId(), i);
    }
    EXPECT_EQ(table->Count(), N);
    // On a full table the hint and FindFreeSlot both give N, one past the last ID, which stands
    // for no free slot.
    EXPECT_EQ(table->Hint(), N);
    EXPECT_EQ(table->Allocate(), nullptr);
    EXPECT_EQ(table->FindFreeSlot(), N);
    EXPECT_EQ(table->Lookup(N), nullptr);
    EXPECT_EQ(table->Lookup(N + 1000), nullptr);
    EXPECT_EQ(table->Lookup(static_cast<size_t>(-1)), nullptr);

    // Two different slots, which needs N of at least 3; for 13 they are 12 and 6. The higher one
    // is deleted first, so getting 6 back before 12 shows that the lowest ID wins, not the one
    // freed first or last.
    const size_t high = N - 1, low = N / 2;
    EXPECT_TRUE(table->Delete(table->Lookup(high)));
    EXPECT_TRUE(table->Delete(table->Lookup(low)));
    EXPECT_EQ(table->Count(), N - 2);
    EXPECT_EQ(table->Lookup(low), nullptr);
    EXPECT_EQ(table->Allocate()->GetId(), low);
    EXPECT_EQ(table->Allocate()->GetId(), high);
    EXPECT_EQ(table->Allocate(), nullptr);

    table->ReleaseAll();
    EXPECT_EQ(table->Count(), 0u);
    EXPECT_EQ(table->Hint(), 0u);
    // Holds only if no other records were alive when the function was entered.
    EXPECT_EQ(g_liveRecords, 0);
}

// The per-player tests create players in the global table, which has to be empty again for the
// next test: Allocate for player 3 is expected to fail before that player exists.
class EntityTables : public ::testing::Test {
protected:
    void TearDown() override { ReleaseAllPlayers(); }
};

}  // namespace

TEST_F(EntityTables, KindCapacities) {
    struct Case {
        EntityKind kind;
        size_t capacity;
        bool perPlayer;
    };
    // The capacities are written as numbers, not as the constants, so that a changed constant
    // shows up here.
    const Case cases[] = {
        {EntityKind::Player, 128, false},
        {EntityKind::Vehicle, 2500, false},
        {EntityKind::Train, 13, false},
        {EntityKind::Object, 5000, false},
        {EntityKind::Pickup, 5000, false},
        {EntityKind::Checkpoint, 250, false},
        {EntityKind::ClientCheckpoint, 250, true},
        {EntityKind::Sphere, 250, false},
        {EntityKind::ClientSphere, 250, true},
        {EntityKind::Blip, 64, false},
        {EntityKind::ClientBlip, 64, true},
        {EntityKind::SpawnClass, 150, false},
        {EntityKind::SpawnScreen, 150, false},
        {EntityKind::CustomColour, 1000, false},
        {EntityKind::ClientScript, 250, false},
        {EntityKind::Sound, 1000, false},
        {EntityKind::Sprite, 1000, false},
        {EntityKind::Timer, 50, false},
        {EntityKind::Socket, 50, false},
    };
    // A kind added to the registry fails here until it gets a case as well.
    ASSERT_EQ(g_entityKindCount, sizeof(cases) / sizeof(cases[0]));
    for (const Case& c : cases) {
        const CEntityKindInfo& info = EntityKindInfo(c.kind);
        // The row found for a kind must carry that same kind, which catches rows out of step with
        // the enumeration.
        EXPECT_EQ(info.kind, c.kind) << info.name;
        EXPECT_EQ(info.capacity, c.capacity) << info.name;
        EXPECT_EQ(info.perPlayer, c.perPlayer) << info.name;
    }
}

// Kinds of equal capacity share one run, as the behaviour checked depends on N alone.
TEST_F(EntityTables, FillReuseAndNullLookupsAtEveryCapacity) {
    CheckCapacity<MAX_PLAYERS>("128");
    CheckCapacity<MAX_VEHICLES>("vehicles 2500");
    CheckCapacity<MAX_TRAINS>("trains 13");
    CheckCapacity<MAX_OBJECTS>("objects and pickups 5000");
    CheckCapacity<MAX_CHECKPOINTS>("checkpoints, spheres, client scripts 250");
    CheckCapacity<MAX_BLIPS>("blips 64");
    CheckCapacity<MAX_SPAWN_CLASSES>("spawn classes and screens 150");
    CheckCapacity<MAX_SOUNDS>("sounds, sprites, colours 1000");
    CheckCapacity<MAX_TIMERS>("timers and sockets 50");
}

TEST_F(EntityTables, DeletedIdIsReusedFirstAndHintOnlyMovesDown) {
    CEntityTable<CTestRecord, 10, EntityKind::Sound> table;
    for (int i = 0; i < 10; ++i) table.Allocate(i);
    EXPECT_TRUE(table.Delete(table.Lookup(5)));
    EXPECT_EQ(table.Hint(), 5u);
    EXPECT_TRUE(table.Delete(table.Lookup(8)));
    // Deleting lowers the hint from 10 to 5 for ID 5 but must not raise it to 8 for ID 8, or the
    // free slot 5 would be passed over.
    EXPECT_EQ(table.Hint(), 5u);
    CTestRecord* again = table.Allocate(42);
    EXPECT_EQ(again->GetId(), 5u);
    EXPECT_EQ(again->m_value, 42);
    // Allocation took ID 5, and the hint moves on to the next free one, 8.
    EXPECT_EQ(table.Hint(), 8u);
    EXPECT_FALSE(table.Delete(nullptr));
    table.ReleaseAll();
}

TEST_F(EntityTables, DeleteOfAnEntityNoLongerInItsSlotIsRefused) {
    CEntityTable<CTestCounted, 4, EntityKind::Vehicle> table;
    CTestCounted* first = table.Allocate();
    first->AddRef();  // a call frame still holds it
    // Empties the slot and drops the table's reference; the extra one keeps the object valid, so
    // its ID can still be read below.
    ASSERT_TRUE(table.Delete(first));
    CTestCounted* second = table.Allocate();
    ASSERT_EQ(second->GetId(), first->GetId());
    EXPECT_FALSE(table.Delete(first));  // a second delete must not remove the new entity
    EXPECT_EQ(table.Lookup(0), second);
    // Gives up the last reference to the first entity, and ReleaseAll then frees the second, which
    // brings the live count to 0.
    first->Release();
    table.ReleaseAll();
    EXPECT_EQ(g_liveCounted, 0);
}

TEST_F(EntityTables, WalkVisitsLiveEntriesInOrderAndCanStop) {
    CEntityTable<CTestRecord, 20, EntityKind::Object> table;
    for (int i = 0; i < 6; ++i) table.Allocate();
    // Leaves gaps at 1 and 4, which the walk has to step over.
    table.Delete(table.Lookup(1));
    table.Delete(table.Lookup(4));
    std::vector<size_t> ids;
    table.ForEach([&](CTestRecord* r) { ids.push_back(r->GetId()); });
    EXPECT_EQ(ids, (std::vector<size_t>{0, 2, 3, 5}));
    ids.clear();
    // A callback that returns a bool stops the walk with false. ID 2 is recorded before the test 2
    // < 2 fails, so it is the last one seen; a callback without a result sees every entry.
    table.ForEach([&](CTestRecord* r) {
        ids.push_back(r->GetId());
        return r->GetId() < 2;
    });
    EXPECT_EQ(ids, (std::vector<size_t>{0, 2}));
    table.ReleaseAll();
}

// A handle kept by a script after removal reports the entity gone without touching it; once
// the ID is reused it reaches the new entity, while the exact form stays null.
TEST_F(EntityTables, HandlesAfterRemovalAndReuse) {
    CEntityTable<CTestCounted, 8, EntityKind::Pickup> table;
    // Takes ID 0 and stays alive, so the handle below carries ID 1 and one entity remains after
    // the deletion.
    table.Allocate();
    CTestCounted* entity = table.Allocate();
    const CEntityHandle handle = table.HandleOf(entity);
    ASSERT_FALSE(handle.IsNull());
    EXPECT_EQ(handle.id, 1u);
    EXPECT_EQ(table.Resolve(handle), entity);
    EXPECT_EQ(table.ResolveExact(handle), entity);

    ASSERT_TRUE(table.Delete(entity));  // freed now: nobody else holds it
    // The one left is the entity in slot 0. From here on the old pointer is dangling, and only the
    // handle may be used.
    EXPECT_EQ(g_liveCounted, 1);
    EXPECT_EQ(table.Resolve(handle), nullptr);
    EXPECT_EQ(table.ResolveExact(handle), nullptr);

    CTestCounted* reused = table.Allocate();
    ASSERT_EQ(reused->GetId(), 1u);
    // Resolve asks only whether the kind matches and the slot is filled, so the handle now reaches
    // the new entity. ResolveExact also tells the former holder of the ID from the present one.
    EXPECT_EQ(table.Resolve(handle), reused);
    EXPECT_EQ(table.ResolveExact(handle), nullptr);
    EXPECT_EQ(table.ResolveExact(table.HandleOf(reused)), reused);

    CEntityHandle otherKind = handle;
    // Slot 1 is occupied, so the null result comes from the kind alone.
    otherKind.kind = EntityKind::Vehicle;
    EXPECT_EQ(table.Resolve(otherKind), nullptr);
    EXPECT_EQ(table.Resolve(CEntityHandle{}), nullptr);
    EXPECT_TRUE(table.HandleOf(nullptr).IsNull());
    table.ReleaseAll();
    EXPECT_EQ(g_liveCounted, 0);
}

TEST_F(EntityTables, ReferenceKeepsObjectAliveAfterItsSlotIsFree) {
    CEntityTable<CTestCounted, 4, EntityKind::Object> table;
    CTestCounted* entity = table.Allocate();
    entity->AddRef();
    // One reference belongs to the table and one to this test.
    EXPECT_EQ(entity->RefCount(), 2);
    ASSERT_TRUE(table.Delete(entity));
    EXPECT_EQ(table.Lookup(0), nullptr);
    EXPECT_EQ(g_liveCounted, 1);
    // The slot is free for a new entity although the old one still exists.
    EXPECT_EQ(table.Allocate()->GetId(), 0u);
    // Dropping the last reference destroys the old entity. The live count stays at 1 afterwards
    // because of the new one in slot 0.
    EXPECT_TRUE(entity->Release());
    EXPECT_EQ(g_liveCounted, 1);
    table.ReleaseAll();
}

TEST_F(EntityTables, PerPlayerRowsNeedAConnectedOwner) {
    auto table = std::make_unique<CPerPlayerTable<CTestClientEntity, 250, EntityKind::ClientCheckpoint>>();
    EXPECT_EQ(table->Allocate(3), nullptr);  // slot 3 holds no player
    // 128 is the first number past the player slots, and 255, which addresses all players in the
    // byte rule, owns no row either.
    EXPECT_EQ(table->Allocate(128), nullptr);
    EXPECT_EQ(table->Allocate(255), nullptr);

    ASSERT_NE(AllocatePlayer(3), nullptr);
    ASSERT_NE(AllocatePlayer(9), nullptr);
    CTestClientEntity* a0 = table->Allocate(3);
    CTestClientEntity* b0 = table->Allocate(9);
    CTestClientEntity* a1 = table->Allocate(3);
    ASSERT_TRUE(a0 && b0 && a1);
    EXPECT_EQ(a0->GetId(), 0u);
    EXPECT_EQ(b0->GetId(), 0u);  // IDs are per owner
    EXPECT_EQ(a1->GetId(), 1u);
    // Count covers all rows, RowCount just the row of one player.
    EXPECT_EQ(table->Count(), 3u);
    EXPECT_EQ(table->RowCount(3), 2u);

    EXPECT_EQ(table->Lookup(3, 1), a1);
    EXPECT_EQ(table->Lookup(9, 0), b0);
    // 0x83 is 131, whose low seven bits are 3: an owner out of range must not be masked into the
    // row of player 3.
    EXPECT_EQ(table->Lookup(0x83, 0), nullptr);
    EXPECT_EQ(table->Lookup(3, 250), nullptr);
    // For an owner out of range the answer is the row's capacity, 250, the same as for no free
    // slot.
    EXPECT_EQ(table->FindFreeSlot(0x80), 250u);
    EXPECT_EQ(table->FindFreeSlot(3), 2u);

    const CEntityHandle handle = table->HandleOf(a1);
    EXPECT_EQ(handle.owner, 3);
    EXPECT_EQ(table->Resolve(handle), a1);
    // Destroys both entities of player 3, so a0 and a1 must not be used any more, while the row of
    // player 9 stays as it was.
    table->ReleasePlayer(3);
    EXPECT_EQ(table->Count(), 1u);
    EXPECT_EQ(table->Resolve(handle), nullptr);
    EXPECT_EQ(table->Lookup(9, 0), b0);

    EXPECT_TRUE(table->Delete(b0));
    EXPECT_FALSE(table->Delete(nullptr));
    EXPECT_EQ(table->Count(), 0u);
    EXPECT_EQ(g_liveRecords, 0);
}

TEST_F(EntityTables, PerPlayerByteRule) {
    ASSERT_NE(AllocatePlayer(0), nullptr);
    ASSERT_NE(AllocatePlayer(5), nullptr);
    ASSERT_NE(AllocatePlayer(127), nullptr);

    struct Case {
        const char* label;
        uint8_t player;
        bool on;
        uint8_t start;
        std::vector<int> changed;  // IDs whose byte differs from `start` afterwards; -1: all 128
    };
    // Setting through 255 skips slots without a player, but clearing through 255 reaches all 128,
    // so no bit stays behind for someone who joins later.
    const Case cases[] = {
        {"one player set", 5, true, 0, {5}},
        {"player without a record is still addressed directly", 7, true, 0, {7}},
        {"128 changes nothing", 128, true, 0, {}},
        {"254 changes nothing", 254, false, 0xFF, {}},
        {"255 sets only connected players", 255, true, 0, {0, 5, 127}},
        {"255 clears every byte", 255, false, 0xFF, {-1}},
        {"one player cleared", 127, false, 0xFF, {127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        uint8_t bytes[MAX_PLAYERS];
        std::fill(std::begin(bytes), std::end(bytes), c.start);
        // Only the bit 0x02 may change: clearing it in 0xFF leaves 0xFD.
        SetPlayerBits(bytes, c.player, 0x02, c.on);
        for (int id = 0; id < static_cast<int>(MAX_PLAYERS); ++id) {
            const bool expectChange = (!c.changed.empty() && c.changed[0] == -1) ||
                                      std::find(c.changed.begin(), c.changed.end(), id) != c.changed.end();
            // Expects the one bit set or cleared where a change is due, and the start value
            // everywhere else.
            const uint8_t expected = expectChange ? (c.on ? (c.start | 0x02) : (c.start & ~0x02)) : c.start;
            EXPECT_EQ(bytes[id], expected) << "id " << id;
        }
    }

    uint8_t shown[MAX_PLAYERS] = {};
    // Stores the whole byte instead of single bits, but 255 again reaches only the connected
    // players 0, 5 and 127.
    StorePlayerByte(shown, 255, 3);
    EXPECT_EQ(shown[0], 3);
    EXPECT_EQ(shown[5], 3);
    EXPECT_EQ(shown[1], 0);
    EXPECT_TRUE(TestPlayerBits(shown, 5, 0x01));
    // A player number past the array gives false even with every bit in the mask.
    EXPECT_FALSE(TestPlayerBits(shown, 200, 0xFF));
}

TEST_F(EntityTables, BoundedTextCopy) {
    char field[8];
    struct Case {
        const char* source;
        size_t limit;
        const char* expected;
    };
    // The array has 8 bytes, so at most 7 characters and the terminator fit. A limit of 3 cuts
    // earlier, while 100 is brought down to 7 by the size of the array, and a null source gives an
    // empty text.
    const Case cases[] = {
        {nullptr, 7, ""},         {"", 7, ""},
        {"abc", 7, "abc"},        {"abcdefghij", 7, "abcdefg"},
        {"abcdefghij", 3, "abc"}, {"abcdefghij", 100, "abcdefg"},
    };
    for (const Case& c : cases) {
        SetBoundedText(field, c.source, c.limit);
        EXPECT_STREQ(field, c.expected);
    }
}
