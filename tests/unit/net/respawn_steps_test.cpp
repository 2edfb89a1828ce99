// The pickup respawn pass on times the test gives, with script-owned pickups filed by a real
// listed script and content pickups straight in the table; events are caught by a sink.
#include "net/respawn_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../script/script_fixture.h"
#include "api/script_api.h"
#include "script/events.h"
#include "world/pickup_pool.h"
#include "world/respawn_step.h"

namespace {

std::vector<std::string> g_raised;
void (*g_onEvent)() = nullptr;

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
        m_script = Load("maker.nut", R"(
            function Make() { return CreatePickup(1, Vector(0, 0, 0)).ID; }
        )");
        ASSERT_NE(m_script, nullptr);
        SetScriptEventSink(CatchEvent);
    }
    void TearDown() override {
        SetScriptEventSink(nullptr);
        g_onEvent = nullptr;
        ScriptTest::TearDown();
        ReleaseAllPickups();
        ResetRespawnStep();
    }
    CPickupPool* Content() { return AllocatePickup(); }
    CPickupPool* Scripted() { return LookupPickup(std::stoul(CallText(m_script, "Make"))); }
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
    EXPECT_EQ(PickupCount(), 4u);
    EXPECT_EQ(g_raised, (std::vector<std::string>{"onPickupRespawn 2", "onPickupRespawn 3"}));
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
        g_onEvent = nullptr;
        DeletePickup(LookupPickup(0));
        CPickupPool* fresh = AllocatePickup();
        ASSERT_NE(fresh, nullptr);
        ASSERT_EQ(fresh->Id(), 0);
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
    for (const Step& s : steps) {
        EXPECT_EQ(RespawnStepDue(s.now), s.due) << s.now;
        if (s.due) MarkRespawnStep(s.now);
    }
    ResetRespawnStep();
    EXPECT_FALSE(RespawnStepDue(999999999 + 999));
    EXPECT_TRUE(RespawnStepDue(999999999 + 1000));

    // The step runs the pickup pass and the vehicle pass once installed.
    static uint64_t vehiclePassAt = 0;
    SetVehicleRespawnPass([](uint64_t now) { vehiclePassAt = now; });
    CPickupPool* p = Content();
    PickUp(p, 0, 0);
    RunRespawnPasses(4242);
    EXPECT_FALSE(p->HasFlag(PICKUP_PICKED_UP));
    EXPECT_EQ(vehiclePassAt, 4242u);
    SetVehicleRespawnPass(nullptr);
}
