// The pickup respawn pass on times the test gives, with script-owned pickups filed by a real
// listed script and content pickups straight in the table; events are caught by a sink.
#include "net/respawn_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../script/script_fixture.h"
#include "api/script_api.h"
#include "core/settings.h"
#include "script/events.h"
#include "world/pickup_pool.h"
#include "world/respawn_step.h"
#include "world/vehicle_pool.h"

namespace {

// Filled by the sink in the order the events are raised, which lets a test compare order and
// number at once.
std::vector<std::string> g_raised;
// Runs inside the event, while the respawn pass is still walking its table, so a test can change
// that table under it.
void (*g_onEvent)() = nullptr;

// Keeps the event name and its first argument, as in "onPickupRespawn 0". The entry is stored
// before the hook runs, so events the hook might raise come after it.
bool CatchEvent(const char* name, const SEventArg* args, size_t count) {
    g_raised.push_back(std::string(name) + " " + (count ? std::to_string(args[0].value) : ""));
    if (g_onEvent) g_onEvent();
    return true;
}

class RespawnPassTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();
        g_raised.clear();
        g_onEvent = nullptr;
        // Both functions return the new entity's ID, which the tests read back as text to find the
        // record. What they create belongs to this script, unlike the content entities allocated
        // directly.
        m_script = Load("maker.nut", R"(
            function Make() { return CreatePickup(1, Vector(0, 0, 0)).ID; }
            function MakeVehicle() { return CreateVehicle(90, Vector(0, 0, 0), 0.0, 1, 1).ID; }
        )");
        ASSERT_NE(m_script, nullptr);
        // Set after the load, so the list starts empty whatever the loading raises.
        SetScriptEventSink(CatchEvent);
    }
    void TearDown() override {
        // The sink comes off before the script goes, so the tear-down cannot add events. Content
        // entities have no owner to remove them and are released by hand, and the step time is
        // reset because it outlives a test.
        SetScriptEventSink(nullptr);
        g_onEvent = nullptr;
        ScriptTest::TearDown();
        ReleaseAllPickups();
        ReleaseAllVehicles();
        ResetRespawnStep();
    }
    CPickupPool* Content() { return AllocatePickup(); }
    CPickupPool* Scripted() { return LookupPickup(std::stoul(CallText(m_script, "Make"))); }
    // Puts a pickup in the state of having been taken at the given time. The one-time flag is
    // written either way, so a second call on the same pickup clears an earlier one.
    static void PickUp(CPickupPool* p, uint64_t at, int32_t delay, bool oneTime = false) {
        p->SetFlag(PICKUP_PICKED_UP, true);
        p->SetFlag(PICKUP_ONE_TIME, oneTime);
        p->m_pickupTime = at;
        p->m_respawnDelay = delay;
    }
    CScript* m_script = nullptr;
};

}  // namespace

TEST_F(RespawnPassTest, DueWhenTheDelayHasPassed) {
    CPickupPool* p = Content();
    PickUp(p, 10000, 60000);
    // Taken at 10000 with a delay of 60000, it is due at 70000: one ms earlier nothing may change.
    ProcessPickupRespawn(69999);
    EXPECT_TRUE(p->HasFlag(PICKUP_PICKED_UP));
    EXPECT_TRUE(g_raised.empty());
    ProcessPickupRespawn(70000);
    EXPECT_FALSE(p->HasFlag(PICKUP_PICKED_UP));
    EXPECT_EQ(g_raised, (std::vector<std::string>{"onPickupRespawn 0"}));
    ProcessPickupRespawn(200000);  // once only
    EXPECT_EQ(g_raised.size(), 1u);

    // A negative delay is due at once; a pick-up stamped after now is not.
    PickUp(p, 500000, -1000);
    ProcessPickupRespawn(500000);
    EXPECT_FALSE(p->HasFlag(PICKUP_PICKED_UP));
    PickUp(p, 500000, 0);
    // Now is 1000 ms before the pick-up, so even a delay of 0 has not passed. An unsigned
    // difference would wrap to a huge value and bring the pickup back.
    ProcessPickupRespawn(499000);
    EXPECT_TRUE(p->HasFlag(PICKUP_PICKED_UP));
}

TEST_F(RespawnPassTest, OneTimeAndExpiredPickups) {
    CPickupPool* hidden = Content();    // 0: one-time content pickup
    CPickupPool* once = Scripted();     // 1: one-time script pickup
    CPickupPool* back = Content();      // 2
    CPickupPool* backToo = Scripted();  // 3
    CPickupPool* expired = Scripted();  // 4: nobody took it, its life is over
    CPickupPool* young = Scripted();    // 5: its life goes on
    ASSERT_TRUE(hidden && once && back && backToo && expired && young);
    PickUp(hidden, 0, 1000, true);
    PickUp(once, 0, 1000, true);
    PickUp(back, 0, 1000);
    PickUp(backToo, 0, 1000);
    // A life ends at its expiry time, not after it: in a pass at 5000 the pickup with 5000 goes
    // and the one with 5001 stays.
    expired->m_expiryTime = 5000;
    young->m_expiryTime = 5001;

    ProcessPickupRespawn(5000);
    EXPECT_EQ(LookupPickup(0), hidden);
    EXPECT_TRUE(hidden->HasFlag(PICKUP_PICKED_UP));
    EXPECT_EQ(LookupPickup(1), nullptr);
    EXPECT_FALSE(back->HasFlag(PICKUP_PICKED_UP));
    EXPECT_FALSE(backToo->HasFlag(PICKUP_PICKED_UP));
    EXPECT_EQ(LookupPickup(4), nullptr);
    EXPECT_EQ(LookupPickup(5), young);
    // Six were made and two removed, the taken one-time script pickup and the expired one. Neither
    // removal raises a respawn event.
    EXPECT_EQ(PickupCount(), 4u);
    EXPECT_EQ(g_raised, (std::vector<std::string>{"onPickupRespawn 2", "onPickupRespawn 3"}));
    // The script made pickups 1, 3, 4 and 5; 1 and 4 must also leave its list of owned entities,
    // not just the table.
    EXPECT_EQ(m_script->Owned()->Count(OWNED_PICKUP), 2u);

    // The hidden one stays hidden for good.
    ProcessPickupRespawn(1000000);
    EXPECT_TRUE(hidden->HasFlag(PICKUP_PICKED_UP));
    EXPECT_EQ(LookupPickup(5), nullptr);  // expired meanwhile
}

TEST_F(RespawnPassTest, HandlerReplacingThePickupLeavesTheNewOneAlone) {
    CPickupPool* first = Content();
    CPickupPool* second = Content();
    PickUp(first, 0, 0);
    PickUp(second, 0, 0);
    // The handler removes pickup 0 and a new pickup, already picked up, takes its ID.
    g_onEvent = [] {
        // The hook disarms itself first. Otherwise the event for pickup 1 would run it again and
        // delete the replacement.
        g_onEvent = nullptr;
        DeletePickup(LookupPickup(0));
        CPickupPool* fresh = AllocatePickup();
        ASSERT_NE(fresh, nullptr);
        ASSERT_EQ(fresh->Id(), 0);
        // Taken at 1000 while the pass runs at 10, the new pickup is not due. If the pass touched
        // slot 0 again after the event, this flag would be lost.
        fresh->SetFlag(PICKUP_PICKED_UP, true);
        fresh->m_pickupTime = 1000;
        fresh->m_respawnDelay = 60000;
    };
    ProcessPickupRespawn(10);
    CPickupPool* fresh = LookupPickup(0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->HasFlag(PICKUP_PICKED_UP));
    EXPECT_FALSE(second->HasFlag(PICKUP_PICKED_UP));  // the pass went on with the next slot
    EXPECT_EQ(g_raised, (std::vector<std::string>{"onPickupRespawn 0", "onPickupRespawn 1"}));
}

TEST_F(RespawnPassTest, StepEverySecondFromTheStartValue) {
    struct Step {
        uint64_t now;
        bool due;
    };
    // 999 999 999 is the start: 0 - that, modulo 2^64, is far past a second.
    const Step steps[] = {{0, true}, {999, false}, {1000, true}, {1999, false}, {2500, true}};
    // The time is marked just when a step is due, so 1999 is measured from 1000 and gives 999, and
    // 2500 gives 1500.
    for (const Step& s : steps) {
        EXPECT_EQ(RespawnStepDue(s.now), s.due) << s.now;
        if (s.due) MarkRespawnStep(s.now);
    }
    ResetRespawnStep();
    EXPECT_FALSE(RespawnStepDue(999999999 + 999));
    EXPECT_TRUE(RespawnStepDue(999999999 + 1000));
}

TEST_F(RespawnPassTest, VehiclesWreckedOrIdle) {
    const CServerSettings saved = g_settings;
    // A vehicle takes its delays from the settings when it is allocated. The first keeps 10000
    // although the setting changes on the next lines, and the later ones get 90000 for a wreck.
    g_settings.vehicle_respawn_time = 10000;
    g_settings.vehicle_idle_respawn_time = 20000;
    CVehiclePool* wrecked = AllocateVehicle();  // 0
    g_settings.vehicle_respawn_time = 90000;    // later vehicles, not this one
    CVehiclePool* idle = AllocateVehicle();     // 1
    CVehiclePool* busy = AllocateVehicle();     // 2: idle but occupied
    CVehiclePool* used = AllocateVehicle();     // 3: neither wrecked nor idle
    CVehiclePool* content = AllocateVehicle();  // 4: one-time, no script owns it
    g_settings = saved;
    CVehiclePool* scripted = LookupVehicle(std::stoul(CallText(m_script, "MakeVehicle")));  // 5
    CVehiclePool* after = AllocateVehicle();                                                // 6
    ASSERT_TRUE(wrecked && idle && busy && used && content && scripted && after);
    ASSERT_EQ(scripted->GetID(), 5);
    // Moved away from its spawn place, so that the return can be seen in the position.
    wrecked->m_position = CVector3{5, 5, 5};
    wrecked->SetWrecked(true);
    wrecked->SetWreckedTime(1000);
    for (CVehiclePool* v : {idle, busy}) {
        v->SetIdle(true);
        v->SetLastUsedTime(0);
    }
    busy->SetOccupied(true);
    // A delay of 0 makes these three due in the first pass, where they show three outcomes: left
    // alone, removed, respawned.
    for (CVehiclePool* v : {content, scripted, after}) {
        v->SetWrecked(true);
        v->SetWreckedTime(0);
        v->m_respawnDelay = 0;
    }
    content->SetFlag(VEHICLE_ONE_TIME, true);
    scripted->SetFlag(VEHICLE_ONE_TIME, true);

    // Wrecked at 1000 with a delay of 10000, vehicle 0 is due at 11000. Here 9999 ms have passed.
    ProcessVehicleRespawn(10999);
    EXPECT_TRUE(wrecked->GetWrecked());
    EXPECT_EQ(g_raised, (std::vector<std::string>{"onVehicleRespawn 6"}));
    EXPECT_EQ(LookupVehicle(5), nullptr);  // removed, no event
    EXPECT_EQ(LookupVehicle(4), content);  // left as it is
    EXPECT_TRUE(content->GetWrecked());
    EXPECT_FALSE(after->GetWrecked());  // examined after the removal

    g_raised.clear();
    ProcessVehicleRespawn(11000);
    EXPECT_FALSE(wrecked->GetWrecked());
    EXPECT_EQ(wrecked->m_position.x, 0.0f);  // back at its spawn place
    EXPECT_EQ(g_raised, (std::vector<std::string>{"onVehicleRespawn 0"}));

    g_raised.clear();
    // Long past the idle delay of 20000, and the content wreck is still skipped. Vehicle 0 is no
    // longer wrecked, so it raises nothing a second time.
    ProcessVehicleRespawn(1000000);
    EXPECT_EQ(g_raised, (std::vector<std::string>{"onVehicleRespawn 1"}));
    EXPECT_FALSE(idle->GetIdle());
    EXPECT_TRUE(busy->GetIdle());  // occupied: never idles out
    EXPECT_EQ(LookupVehicle(3), used);
    EXPECT_EQ(LookupVehicle(4), content);
}

TEST_F(RespawnPassTest, StepRunsBothPasses) {
    CPickupPool* p = Content();
    PickUp(p, 0, 0);
    CVehiclePool* v = AllocateVehicle();
    ASSERT_NE(v, nullptr);
    v->SetWrecked(true);
    v->m_respawnDelay = 0;
    // Pickups go before vehicles, and the expected list fixes that order.
    RunRespawnPasses(4242);
    EXPECT_FALSE(p->HasFlag(PICKUP_PICKED_UP));
    EXPECT_FALSE(v->GetWrecked());
    EXPECT_EQ(g_raised, (std::vector<std::string>{"onPickupRespawn 0", "onVehicleRespawn 0"}));
}
