// Families 129, 131, 132, 133 and 137 from the clients: the readers on bit strings worked out by
// hand, and the handlers at the dispatcher with the real rows (no network, so nothing is sent;
// what is stored and raised is checked).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "net/codec.h"
#include "net/dispatch.h"
#include "net/family_content_handlers.h"
#include "net/family_marker_handlers.h"
#include "net/family_pickup_handlers.h"
#include "net/family_vehicle_handlers.h"
#include "net/vehicle_damage.h"
#include "script/events.h"
#include "unit/net/wire_helpers.h"
#include "world/checkpoint_pool.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"
#include "world/sphere_pool.h"
#include "world/vehicle_pool.h"

namespace {

// ---- readers on hand-worked bytes ------------------------------------------------------------

// Reads the payload that follows `headerBits` of a message.
template <typename Report, typename Reader>
Report ReadAt(const std::vector<uint8_t>& bytes, size_t headerBits, Reader read, bool* shortRead = nullptr) {
    // The offset counts bits, since a header with a c8 sub-ID ends in the middle of a byte. The
    // short flag is fetched after the read, so it tells whether the reader ran past the end.
    CBitReader r(bytes.data(), bytes.size());
    r.SetReadOffset(headerBits);
    Report out;
    read(r, out);
    if (shortRead) *shortRead = r.IsShort();
    return out;
}

// The payload begins at bit 16 for family 129, whose sub-ID is a whole byte, and at bit 13 for 131
// and 132, where a c8 below 16 takes 1 + 4 bits after the family byte. Pickup 5 therefore packs as
// 1 0000, 1 00000101 and two bits of padding, which is 84 14.
TEST(ClientFamilyReaders, HandWorkedMessages) {
    // 129/18: cid 0 (1 00000000), c8 18 (0 00010010), float32 1000.0 (00 00 7A 44).
    auto col = ReadAt<SVehicleValueReport>({0x81, 0x12, 0x80, 0x04, 0x80, 0x00, 0x1E, 0x91, 0x00}, 16,
                                           ReadVehicleCollisionReport);
    EXPECT_EQ(col.vehicle, 0);
    EXPECT_EQ(col.component, 18);
    EXPECT_EQ(col.impulse, 1000.0f);

    // 129/10: cid 3 (1 00000011), c8 200 (0 11001000), c8 0 (1 0000).
    auto health = ReadAt<SVehicleValueReport>({0x81, 0x0A, 0x81, 0xB2, 0x20}, 16, ReadVehicleHealthReport);
    EXPECT_EQ(health.vehicle, 3);
    // The reader hands over the raw byte. The handler turns it into health at 4 per step, so 200
    // stands for 800.
    EXPECT_EQ(health.healthByte, 200);
    EXPECT_EQ(health.engineDamage, 0);

    // 131/0 pickup 5: c8 sub-ID 0 (1 0000), cid 5 (1 00000101).
    auto pickup = ReadAt<SPickupReport>({0x83, 0x84, 0x14}, 13, ReadPickupReport);
    EXPECT_EQ(pickup.pickup, 5);

    // 132/0 checkpoint 2, own: c8 0, cid 2 (1 00000010), bit 1.
    auto own = ReadAt<SMarkerReport>({0x84, 0x84, 0x0A}, 13, ReadMarkerReport);
    EXPECT_EQ(own.id, 2);
    EXPECT_TRUE(own.own);
    // cid 9999 in the long form: 0, then uint16 0F 27.
    auto longId = ReadAt<SMarkerReport>({0x07, 0x93, 0xC0}, 0, ReadMarkerReport);
    EXPECT_EQ(longId.id, 9999);
    EXPECT_TRUE(longId.own);

    // 129/8 cut after the ID: the position reads as zero and the reader is short.
    bool cut = false;
    // After the sub-ID there are 16 bits: 9 hold the cid and the 7 left cannot hold a position.
    // The short flag is how a caller tells this from a real wreck at the origin.
    auto wreck = ReadAt<SVehicleWreckReport>({0x81, 0x08, 0x80, 0x80}, 16, ReadVehicleWreckReport, &cut);
    EXPECT_EQ(wreck.vehicle, 1);
    EXPECT_EQ(wreck.position[0], 0.0f);
    EXPECT_TRUE(cut);
}

TEST(ClientFamilyReaders, ContentRequestEntries) {
    // Set 7 (1 00000111), count 5 (1 00000101), then:
    //   kind 0 (c8 1 0000), cid 4 (1 00000100)
    //   kind 3 (c8 1 0011): nothing follows
    //   kind 1 (c8 1 0001), short bit 1, uint8 9 (00001001)
    //   kind 0 again with cid 4: a repeat
    //   kind 2 (c8 1 0010), cid 1000 (0, uint16 E8 03): out of bounds for sprites
    // 100000111 100000101 10000 100000100 10011 10001 1 00001001 10000 100000100 10010 0 11101000 00000011
    const std::vector<uint8_t> bytes = {0x83, 0xC1, 0x61, 0x04, 0x9C, 0x61, 0x30, 0x82, 0x49, 0xD0, 0x06};
    // The bytes hold no family or sub-ID, so reading starts at bit 0. Five announced entries
    // shrink to two: kind 3 has no ID and adds nothing, the second 0:4 repeats the first, and
    // sprite 1000 is over the limit.
    SContentRequest req;
    CBitReader r(bytes.data(), bytes.size());
    ReadContentRequest(r, req);
    EXPECT_EQ(req.set, 7);
    ASSERT_EQ(req.entries.size(), 2u);
    EXPECT_EQ(req.entries[0].kind, CLIENT_FILE_SCRIPT);
    EXPECT_EQ(req.entries[0].id, 4);
    EXPECT_EQ(req.entries[1].kind, CLIENT_FILE_SOUND);
    EXPECT_EQ(req.entries[1].id, 9);

    // A count of 65535 with nothing after it reserves nothing and reads no entry.
    CBitWriter w;
    w.WriteCompactId(1);
    w.WriteCompactId(65535);
    CBitReader big(w.GetData(), w.GetNumberOfBytesUsed());
    // The same request object is passed again with two entries in it, so the reader has to empty
    // it first. The capacity check shows that the announced count is not used to reserve memory;
    // otherwise these 26 bits would ask for 65535 entries.
    ReadContentRequest(big, req);
    EXPECT_TRUE(req.entries.empty());
    EXPECT_LT(req.entries.capacity(), 16u);

    // The name is kind, ID and file name joined by hyphens, so files with equal names stay apart
    // when their kind or ID differs.
    EXPECT_EQ(ClientFileTransferName(0, 0, "main.nut"), "0-0-main.nut");
    EXPECT_EQ(ClientFileTransferName(2, 999, "a.png"), "2-999-a.png");
}

// ---- handlers at the dispatcher --------------------------------------------------------------

struct SRaised {
    std::string name;
    std::vector<SEventArg> args;
};

// The events in the order they were raised. Tests that dispatch several messages clear it in
// between, as it would otherwise grow over the whole test.
std::vector<SRaised> g_raised;
// Plays the script's part: returning false cancels the event, and with no function set the event
// is let through.
std::function<bool(const SRaised&)> g_onEvent;

// Records the event before asking g_onEvent, so an event that is cancelled, or whose handler
// deletes the object, is still listed. The arguments are copied out of the caller's array because
// the tests look at them after the dispatch has returned.
bool CatchEvent(const char* name, const SEventArg* args, size_t count) {
    g_raised.push_back({name, std::vector<SEventArg>(args, args + count)});
    return g_onEvent ? g_onEvent(g_raised.back()) : true;
}

std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const SRaised& e : g_raised) out.push_back(e.name);
    return out;
}

// Uses the real handler rows and pools with a script sink that records. Pools, rows and sink
// outlive a test, so TearDown has to empty them all, or the IDs that tests count on, such as
// vehicle 0, would be taken.
struct ClientFamilyTest : ::testing::Test {
    void SetUp() override {
        ClearFamilyHandlers();
        RegisterVehicleMessageHandlers();
        RegisterPickupMessageHandlers();
        RegisterMarkerMessageHandlers();
        RegisterContentMessageHandlers();
        m_player = AllocatePlayer(3);
        ASSERT_NE(m_player, nullptr);
        // Both flags are set by hand because no handshake runs here, and a row can demand a
        // connection state before its handler is called.
        m_player->m_accepted = true;
        m_player->m_joined = true;
        g_raised.clear();
        g_onEvent = nullptr;
        SetScriptEventSink(CatchEvent);
    }
    void TearDown() override {
        // Detached before the pools are emptied, so nothing raised during the release can reach
        // the recorder.
        SetScriptEventSink(nullptr);
        g_onEvent = nullptr;
        ResetContentHooks();
        ClearFamilyHandlers();
        ReleaseAllVehicles();
        ReleaseAllPickups();
        ReleaseAllCheckpoints();
        ReleaseAllClientCheckpoints();
        ReleaseAllSpheres();
        ReleaseAllClientSpheres();
        ReleaseAllPlayers();
    }
    void Dispatch(const CBitWriter& w) { DispatchFrom(*m_player, w); }
    // Family 129 has a uint8 sub-ID, the others a c8.
    static void Vehicle(CBitWriter& w, uint8_t sub) {
        w.WriteUInt8(ID_VEHICLE_MESSAGE);
        w.WriteUInt8(sub);
    }
    static void Family(CBitWriter& w, uint8_t family, uint8_t sub) {
        w.WriteUInt8(family);
        w.WriteC8(sub);
    }
    CPlayerPool* m_player = nullptr;
};

// The fields have no tags, so their order must match the driver sync reader. The 90 ends up as the
// player's angle. Of the three bits only the last is set, and the test below expects the siren
// from it.
void WriteDriverSync(CBitWriter& w, uint16_t vehicle, float x, float y, float z) {
    w.WriteCompactId(vehicle);
    w.WriteVector(x, y, z);
    w.WriteBit(false);
    w.WriteBit(false);
    for (int i = 0; i < 9; ++i) w.WriteFloat(0.5f);
    w.WriteFloat(90.0f);
    w.WriteBit(true);
}

TEST_F(ClientFamilyTest, DriverSyncMovesThePlayerAndStopsWhereCancelled) {
    // An unknown vehicle: he moves, nothing is raised.
    CBitWriter w;
    Vehicle(w, VR_DRIVER_SYNC);
    WriteDriverSync(w, 9999, 0.0f, 0.0f, 10.0f);
    Dispatch(w);
    EXPECT_NEAR(m_player->m_position.z, 10.0f, 0.01f);
    EXPECT_EQ(m_player->m_angle, 90.0f);
    EXPECT_TRUE(g_raised.empty());

    CVehiclePool* v = AllocateVehicle();
    ASSERT_NE(v, nullptr);
    struct Case {
        const char* cancel;  // the event whose handler returns 0
        std::vector<std::string> raised;
    } cases[] = {
        {"", {"onPlayerUpdate", "onVehicleUpdate"}},
        {"onPlayerUpdate", {"onPlayerUpdate"}},
        {"onVehicleUpdate", {"onPlayerUpdate", "onVehicleUpdate"}},
    };
    // Refusing onPlayerUpdate keeps onVehicleUpdate from being raised; refusing the latter leaves
    // the list as it is, since it comes last. One vehicle serves all three cases, so from the
    // second on the state checks tell that a cancel does not undo what is already there.
    for (const Case& c : cases) {
        g_raised.clear();
        const std::string cancel = c.cancel;
        // The name is captured by value because g_onEvent lives longer than this pass of the loop.
        g_onEvent = [cancel](const SRaised& e) { return e.name != cancel; };
        CBitWriter m;
        Vehicle(m, VR_DRIVER_SYNC);
        WriteDriverSync(m, static_cast<uint16_t>(v->GetID()), 0.0f, 20.0f, 0.0f);
        Dispatch(m);
        EXPECT_EQ(Names(), c.raised) << c.cancel;
        // The position needs a tolerance because WriteVector does not carry it exactly; the
        // orientation goes as plain floats and must match.
        EXPECT_NEAR(v->m_position.y, 20.0f, 0.01f);
        EXPECT_EQ(v->m_orientation[8], 0.5f);
        EXPECT_TRUE(v->HasFlag2(VEHICLE_SIREN));
    }
}

TEST_F(ClientFamilyTest, DriverKickedInPlayerUpdateGoesNoFurther) {
    CVehiclePool* v = AllocateVehicle();
    ASSERT_NE(v, nullptr);
    // The handler returns true, so it is the missing player and not a cancel that stops the
    // message. The driver sync has to notice this before it uses the record again.
    g_onEvent = [](const SRaised&) {
        DeletePlayer(LookupPlayer(3));
        return true;
    };
    CBitWriter w;
    Vehicle(w, VR_DRIVER_SYNC);
    WriteDriverSync(w, static_cast<uint16_t>(v->GetID()), 1.0f, 0.0f, 0.0f);
    Dispatch(w);
    EXPECT_EQ(Names(), std::vector<std::string>{"onPlayerUpdate"});
    m_player = AllocatePlayer(3);  // for TearDown's release
}

TEST_F(ClientFamilyTest, HealthReportsRaiseOnlyOnAChange) {
    CVehiclePool* v = AllocateVehicle();
    ASSERT_NE(v, nullptr);
    // The rows build on one another, each starting from the health the last one left. A new
    // vehicle has 1000, so byte 250 (250 * 4) is no change and stays silent; 200 gives 800 and
    // raises; 200 again is silent in the other message too; 100 gives 400 and raises.
    struct Case {
        uint8_t sub;
        uint8_t byte;
        bool raised;
        float health;
    } cases[] = {
        {VR_STATUS_SYNC, 250, false, 1000.0f},
        {VR_STATUS_SYNC, 200, true, 800.0f},
        {VR_HEALTH, 200, false, 800.0f},
        {VR_HEALTH, 100, true, 400.0f},
    };
    for (const Case& c : cases) {
        g_raised.clear();
        // Taken before the dispatch overwrites it: the event must carry the old value and then the
        // new one, 1000 and 800 in the second row.
        const float before = v->m_health;
        CBitWriter w;
        Vehicle(w, c.sub);
        w.WriteCompactId(static_cast<uint16_t>(v->GetID()));
        // The status sync has a position, a float and two bits ahead of the two c8 values that end
        // both messages. Without them the reader would take the health from the wrong bits.
        if (c.sub == VR_STATUS_SYNC) {
            w.WriteVector(1.0f, 2.0f, 2.0f);
            w.WriteFloat(0.0f);
            w.WriteBit(false);
            w.WriteBit(false);
        }
        w.WriteC8(c.byte);
        w.WriteC8(7);
        Dispatch(w);
        EXPECT_EQ(v->m_health, c.health) << int(c.byte);
        // The engine value is stored even when the health is unchanged and raises nothing, as in
        // the first row.
        EXPECT_EQ(v->m_engineDamage, 7);
        // The health event has to come ahead of onVehicleUpdate, as only index 0 is looked at.
        const bool raisedHealth = !g_raised.empty() && g_raised[0].name == "onVehicleHealthChange";
        EXPECT_EQ(raisedHealth, c.raised) << int(c.byte);
        if (raisedHealth) {
            EXPECT_EQ(g_raised[0].args[1].number, before);
            EXPECT_EQ(g_raised[0].args[2].number, c.health);
        }
        // The status sync raises "onVehicleUpdate" too, the health report does not.
        EXPECT_EQ(g_raised.size(), (c.raised ? 1u : 0u) + (c.sub == VR_STATUS_SYNC ? 1u : 0u));
    }
    // The status sync leaves his position alone.
    EXPECT_EQ(m_player->m_position.x, 0.0f);
}

TEST_F(ClientFamilyTest, WreckReportsOnce) {
    for (uint8_t sub : {VR_WRECKED, VR_WRECKED_STATE}) {
        CVehiclePool* v = AllocateVehicle();
        ASSERT_NE(v, nullptr);
        // Given a speed so that the check below can tell that the wreck message with state stops
        // the vehicle.
        v->m_velocity = CVector3{1.0f, 1.0f, 1.0f};
        // The second round repeats the message on a vehicle that is already wrecked: no event
        // comes, and the wrecked state and time stay set.
        for (int round = 0; round < 2; ++round) {
            g_raised.clear();
            CBitWriter w;
            Vehicle(w, sub);
            w.WriteCompactId(static_cast<uint16_t>(v->GetID()));
            w.WriteVector(0.0f, 0.0f, 5.0f);
            if (sub == VR_WRECKED_STATE) {
                // Here the health and engine values are whole uint8, not c8 as in the health
                // reports. The health byte 62 gives 62 * 4 = 248.
                w.WriteFloat(45.0f);
                w.WriteUInt8(62);
                w.WriteUInt8(3);
            }
            Dispatch(w);
            EXPECT_EQ(g_raised.size(), round == 0 ? 1u : 0u) << int(sub);
            EXPECT_TRUE(v->GetWrecked());
            EXPECT_NE(v->GetWreckedTime(), 0u);
        }
        EXPECT_NEAR(v->m_position.z, 5.0f, 0.01f);
        if (sub == VR_WRECKED_STATE) {
            EXPECT_EQ(v->m_health, 248.0f);
            EXPECT_EQ(v->m_engineDamage, 3);
            EXPECT_EQ(v->m_velocity.x, 0.0f);
        }
    }
}

TEST_F(ClientFamilyTest, WreckedVehicleRemovedByTheHandlerIsNotTouched) {
    CVehiclePool* v = AllocateVehicle();
    ASSERT_NE(v, nullptr);
    const uint16_t id = static_cast<uint16_t>(v->GetID());
    // Swaps the vehicle for a new one with the same ID in the middle of the message. If the wreck
    // handler went on after the event without telling the two apart, the newcomer would be marked
    // as wrecked.
    g_onEvent = [](const SRaised& e) {
        DeleteVehicle(LookupVehicle(static_cast<size_t>(e.args[0].value)));
        AllocateVehicle();  // a new vehicle takes the ID
        return true;
    };
    CBitWriter w;
    Vehicle(w, VR_WRECKED);
    w.WriteCompactId(id);
    w.WriteVector(0.0f, 0.0f, 5.0f);
    Dispatch(w);
    ASSERT_NE(LookupVehicle(id), nullptr);
    EXPECT_FALSE(LookupVehicle(id)->GetWrecked());
}

bool SameDamage(const VehicleDamageState& a, const VehicleDamageState& b) {
    return a.engine == b.engine && a.lights == b.lights && a.panels == b.panels &&
           std::equal(a.wheels, a.wheels + VEHICLE_WHEELS, b.wheels) &&
           std::equal(a.doors, a.doors + VEHICLE_DOORS, b.doors);
}

TEST_F(ClientFamilyTest, CollisionComponentsAboveSeventeenChangeNothing) {
    CVehiclePool* v = AllocateVehicle();
    ASSERT_NE(v, nullptr);
    // Sends one collision report with a fixed impulse. The calls below name the vehicle as 0,
    // which is v's ID as the first one in an empty pool.
    auto hit = [&](uint16_t vehicle, uint8_t component) {
        CBitWriter w;
        Vehicle(w, VR_COLLISION);
        w.WriteCompactId(vehicle);
        w.WriteC8(component);
        w.WriteFloat(1000.0f);
        Dispatch(w);
    };
    const VehicleDamageState fresh = v->m_damage;
    for (uint8_t component : {18, 255}) {
        hit(0, component);
        EXPECT_TRUE(SameDamage(v->m_damage, fresh)) << int(component);
    }
    hit(9999, 1);  // no such vehicle
    EXPECT_TRUE(SameDamage(v->m_damage, fresh));
    // A hard hit on a wheel raises it.
    uint8_t wheel = 0;
    // Takes the first component of group 1, the wheels, from the table instead of a fixed number.
    // The search starts at 1 because 0 means "none found" to the loop and to the check after it.
    for (uint8_t c = 1; c <= MAX_COLLISION_COMPONENT && !wheel; ++c)
        if (GetDamageComponentGroup(c).group == 1) wheel = c;
    ASSERT_NE(wheel, 0);
    // Has to stay after the ignored hits, which are compared with the undamaged state.
    hit(0, wheel);
    EXPECT_FALSE(SameDamage(v->m_damage, fresh));
    EXPECT_EQ(v->m_damage.wheels[GetDamageComponentGroup(wheel).index], 1);
}

TEST_F(ClientFamilyTest, PickupTakenOnceAndInstantRespawn) {
    CPickupPool* plain = AllocatePickup();
    CPickupPool* instant = AllocatePickup();
    ASSERT_TRUE(plain && instant);
    instant->SetFlag(PICKUP_INSTANT_RESPAWN, true);
    auto take = [&](uint16_t id) {
        CBitWriter w;
        Family(w, ID_PICKUP_MESSAGE, 0);
        w.WriteCompactId(id);
        Dispatch(w);
    };
    take(plain->Id());
    EXPECT_EQ(Names(), std::vector<std::string>{"onPickupPickedUp"});
    EXPECT_EQ(g_raised[0].args[0].value, 3);
    EXPECT_TRUE(plain->HasFlag(PICKUP_PICKED_UP));
    EXPECT_NE(plain->m_pickupTime, 0u);
    g_raised.clear();
    take(plain->Id());  // hidden: nothing
    EXPECT_TRUE(g_raised.empty());

    // With instant respawn, one report raises both events and leaves the flag clear and the time
    // at 0, so the second round can take the pickup again. The plain one above keeps its flag and
    // ignores the second report.
    for (int round = 0; round < 2; ++round) {
        g_raised.clear();
        take(instant->Id());
        EXPECT_EQ(Names(), (std::vector<std::string>{"onPickupPickedUp", "onPickupRespawn"}));
        EXPECT_FALSE(instant->HasFlag(PICKUP_PICKED_UP));
        EXPECT_EQ(instant->m_pickupTime, 0u);
    }
    g_raised.clear();
    // No pickup has these IDs; 65535 is the largest the long cid form can carry.
    take(4999);
    take(5000);
    take(65535);
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(ClientFamilyTest, PickupRemovedByTheHandler) {
    CPickupPool* p = AllocatePickup();
    ASSERT_NE(p, nullptr);
    const uint16_t id = p->Id();
    // The same swap as in the wreck test, but the ID is args[1] here because args[0] is the
    // player. The pickup that takes over the ID must stay untaken.
    g_onEvent = [](const SRaised& e) {
        DeletePickup(LookupPickup(static_cast<size_t>(e.args[1].value)));
        AllocatePickup();
        return true;
    };
    CBitWriter w;
    Family(w, ID_PICKUP_MESSAGE, 0);
    w.WriteCompactId(id);
    Dispatch(w);
    ASSERT_NE(LookupPickup(id), nullptr);
    EXPECT_FALSE(LookupPickup(id)->HasFlag(PICKUP_PICKED_UP));
}

TEST_F(ClientFamilyTest, MarkersNameTheSendersOwnOrTheWorldOnes) {
    // World checkpoint and sphere 0, 1, 2; player 4 owns client ones 0..2; player 3 only 0..1.
    ASSERT_NE(AllocatePlayer(4), nullptr);
    // Client markers are numbered per player, so the IDs of players 3 and 4 overlap. ID 2 exists
    // for player 4 but not for the sender, which would expose a lookup under the wrong owner.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(AllocateCheckpoint(), nullptr);
        ASSERT_NE(AllocateSphere(), nullptr);
        ASSERT_NE(AllocateClientCheckpoint(4), nullptr);
        ASSERT_NE(AllocateClientSphere(4), nullptr);
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(AllocateClientCheckpoint(3), nullptr);
        ASSERT_NE(AllocateClientSphere(3), nullptr);
    }
    struct Case {
        uint8_t family;
        uint8_t sub;
        uint16_t id;
        bool own;
        const char* raised;  // null: nothing
    } cases[] = {
        {ID_CHECKPOINT_MESSAGE, 0, 1, true, "onPlayerEnterCheckpoint"},
        {ID_CHECKPOINT_MESSAGE, 1, 1, false, "onPlayerExitCheckpoint"},
        {ID_CHECKPOINT_MESSAGE, 0, 2, true, nullptr},  // only player 4 has a client one 2
        {ID_CHECKPOINT_MESSAGE, 0, 2, false, "onPlayerEnterCheckpoint"},
        {ID_CHECKPOINT_MESSAGE, 0, 250, false, nullptr},
        {ID_CHECKPOINT_MESSAGE, 0, 3, false, nullptr},
        {ID_SPHERE_MESSAGE, 0, 0, true, "onPlayerEnterSphere"},
        {ID_SPHERE_MESSAGE, 1, 0, false, "onPlayerExitSphere"},
        {ID_SPHERE_MESSAGE, 1, 2, true, nullptr},
        {ID_SPHERE_MESSAGE, 1, 9999, true, nullptr},
        {ID_SPHERE_MESSAGE, 2, 0, false, nullptr},  // no row
    };
    for (const Case& c : cases) {
        g_raised.clear();
        CBitWriter w;
        Family(w, c.family, c.sub);
        w.WriteCompactId(c.id);
        // This bit picks where the ID is looked up: among the sender's own markers or the world's.
        // Checkpoint 2 raises an event with the bit clear and nothing with it set.
        w.WriteBit(c.own);
        Dispatch(w);
        if (!c.raised) {
            EXPECT_TRUE(g_raised.empty()) << c.id;
            continue;
        }
        ASSERT_EQ(g_raised.size(), 1u) << c.id;
        EXPECT_EQ(g_raised[0].name, c.raised);
        EXPECT_EQ(g_raised[0].args[0].value, 3);
        EXPECT_EQ(g_raised[0].args[1].value, c.id);
        // The ID alone does not tell a client marker from a world one, so the argument also
        // carries the owner, with -1 for the world.
        EXPECT_EQ(g_raised[0].args[1].owner, c.own ? 3 : -1);
    }
}

// Filled by hooks that capture nothing, so it has to live outside the test body.
std::vector<std::string> g_contentCalls;

TEST_F(ClientFamilyTest, ContentRequestsReachTheFileHooks) {
    g_contentCalls.clear();
    SContentHooks hooks;
    hooks.list = [](CPlayerPool& p) { g_contentCalls.push_back("list " + std::to_string(p.Id())); };
    hooks.transfer = [](CPlayerPool& p, uint16_t set, const std::vector<SClientFileRequestEntry>& entries) {
        std::string line = "set " + std::to_string(set);
        for (const SClientFileRequestEntry& e : entries)
            line += " " + std::to_string(e.kind) + ":" + std::to_string(e.id);
        g_contentCalls.push_back(line);
    };
    SetContentHooks(hooks);
    CBitWriter list;
    Family(list, ID_CONTENT_LIST, 0);
    Dispatch(list);
    CBitWriter files;
    Family(files, ID_CONTENT_LIST, 1);
    files.WriteCompactId(7);
    // The count includes the kind 3 entry, which is a lone c8. A reader that expected an ID after
    // it would eat into the next entry and lose 2:999.
    files.WriteCompactId(3);
    files.WriteC8(0);
    files.WriteCompactId(0);
    files.WriteC8(3);  // nothing follows
    files.WriteC8(2);
    // 999 gets through for kind 2, while the reader test above sees 1000 dropped.
    files.WriteCompactId(999);
    Dispatch(files);
    EXPECT_EQ(g_contentCalls, (std::vector<std::string>{"list 3", "set 7 0:0 2:999"}));
}

}  // namespace
