// The Pickup class and the pickup natives in the real VM of a listed script, without the
// network: what scripts read back, the refusals and their texts, and the respawn event.
#include <gtest/gtest.h>

#include <string>

#include "../script/script_fixture.h"
#include "api/script_api.h"
#include "core/settings.h"
#include "script/events.h"
#include "script/owned_entities.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"

namespace {

// Each Run loads another script and leaves it loaded until the test ends. Pickups made by one row
// therefore stay for the next, where they belong to a different script.
class PickupClassTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // The settings are global to the test program, so they are copied before the test and put
        // back at the end of TearDown.
        m_saved = g_settings;
        InstallScriptApi();  // the real registrar and entity hooks
    }
    void TearDown() override {
        ScriptTest::TearDown();  // unloading removes the scripts' pickups
        ReleaseAllPickups();
        ReleaseAllPlayers();
        g_settings = m_saved;
    }
    // Runs the body in a function of a new listed script; its result as text, "ERR:<text>"
    // when it raised.
    std::string Run(const std::string& body) {
        // The counter gives each script its own file name, as the earlier ones are still listed.
        CScript* s = Load("case" + std::to_string(m_cases++) + ".nut",
                          "function t() { try { " + body + " } catch (e) { return \"ERR:\" + e; } }\n");
        return s ? CallText(s, "t") : "no script";
    }
    CServerSettings m_saved;
    int m_cases = 0;
};

}  // namespace

// The first two rows make pickups 0 and 1, and most later rows work on 0. "Pickup053" is the type
// name, ID 0, model 5 and z 3 run together. Life is set in seconds and read in milliseconds, so 10
// reads as at most 10000. Only the bool true switches OneTime or InstantRespawn on; 1 and "yes"
// count as false. FindPickup keeps the low 16 bits of an ID, so 65536 finds pickup 0.
TEST_F(PickupClassTest, KeysMethodsAndMisuse) {
    struct Case {
        const char* body;
        const char* result;
    };
    const Case cases[] = {
        {"local p = CreatePickup(5, Vector(1, 2, 3)); return typeof p + p.ID + p.Model + p.Pos.z;", "Pickup053"},
        {"local p = Pickup(7, Vector(0, 0, 0)); return p.ID + \" \" + p.Model + \" \" + GetPickupCount();", "1 7 2"},
        {"local p = FindPickup(0); p.RespawnTime = 30; return p.RespawnTime;", "30"},
        {"local p = FindPickup(0); p.RespawnTime = -1; return p.RespawnTime;", "-1"},
        {"local p = FindPickup(0); p.Life = 10; local l = p.Life; return l > 9000 && l <= 10000;", "true"},
        {"local p = FindPickup(0); p.Life = 0; return p.Life <= 0;", "true"},
        {"local p = FindPickup(0); p.OneTime = true; return p.OneTime;", "true"},
        {"local p = FindPickup(0); p.OneTime = 1; return p.OneTime;", "false"},
        {"local p = FindPickup(0); p.InstantRespawn = true; local a = p.InstantRespawn; p.InstantRespawn = \"yes\"; "
         "return a + \" \" + p.InstantRespawn;",
         "true false"},
        {"local p = FindPickup(0); p.VirtualWorld = 300; return p.VirtualWorld;", "44"},
        {"local p = FindPickup(0); p.Model = 1.9; p.Pos = Vector(4, 5, 6); return p.Model + \" \" + p.Pos.y;", "1 5"},
        {"FindPickup(0).PickedUp = true;", "ERR:'PickedUp' is not a member of Pickup"},
        {"FindPickup(0).Colour = 1;", "ERR:'Colour' is not a member of Pickup"},
        {"return FindPickup(0).Colour;", "ERR:'Colour' is not a member of Pickup"},
        {"FindPickup(0).Pos = 5;", "ERR:invalid instance type"},
        {"CreatePickup(1, 5);", "ERR:invalid instance type"},
        {"Pickup(1, 5);", "ERR:invalid instance type"},
        {"Pickup(1);", "ERR:Pickup() failed"},
        {"Pickup(1, Vector(0, 0, 0), 3);", "ERR:Pickup() failed"},
        {"return CreatePickup(1.5, Vector(0, 0, 0));",
         "ERR:parameter 1 has an invalid type 'float' ; expected: 'integer'"},
        {"return FindPickup(65536).ID;", "0"},
        {"return FindPickup(4999);", "null"},
        {"return FindPickup(5000);", "null"},
        {"return GetPickupCount(1);", "false"},
        {"return FindPickup(0) <=> FindPickup(1);", "-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.body), c.result) << c.body;

    // The stored forms behind the keys.
    const CPickupPool* zero = LookupPickup(0);
    ASSERT_NE(zero, nullptr);
    // RespawnTime is given in seconds and stored in milliseconds; the -1 set above is kept as a
    // negative delay.
    EXPECT_EQ(zero->m_respawnDelay, -1000);
    // A Life of 0 is stored as 0. The next test requires other values, even ones far in the past,
    // to store something else.
    EXPECT_EQ(zero->m_expiryTime, 0u);
    EXPECT_TRUE(zero->HasFlag(PICKUP_SCRIPT_OWNED));
    // Only the low byte of the world is kept: 300 - 256 = 44.
    EXPECT_EQ(zero->m_virtualWorld, 44);
}

// 3000000 seconds are 3000000000 milliseconds, more than an int32_t holds, so the delay stops at
// INT32_MAX, and at INT32_MIN for the negative value. The 64-bit extremes would overflow already
// when multiplied by 1000, so the limit has to hold for that step too.
TEST_F(PickupClassTest, TimesSaturateAndClamp) {
    struct Case {
        const char* body;
        int32_t delay;
        bool expiryPassed;  // the stored expiry is at or before the clock
    };
    const Case cases[] = {
        {"p.RespawnTime = 3000000; p.Life = -100000000000000000;", INT32_MAX, true},
        {"p.RespawnTime = -3000000; p.Life = 0x7fffffffffffffff;", INT32_MIN, false},
        {"p.RespawnTime = 0x7fffffffffffffff; p.Life = -0x7fffffffffffffff;", INT32_MAX, true},
    };
    for (const Case& c : cases) {
        // The ID is 0 for every row because the end of the loop removes the pickup of the row
        // before.
        ASSERT_EQ(Run(std::string("local p = CreatePickup(1, Vector(0, 0, 0)); ") + c.body + " return p.ID;"), "0");
        const CPickupPool* p = LookupPickup(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_respawnDelay, c.delay) << c.body;
        EXPECT_NE(p->m_expiryTime, 0u) << c.body;
        // Together with the check above, a passed expiry has to be stored as exactly 1, since 0 is
        // ruled out.
        EXPECT_EQ(p->m_expiryTime <= 1, c.expiryPassed) << c.body;
        ASSERT_EQ(Run("return FindPickup(0).Remove();"), "false");  // another script made it
        // Unloading the scripts is what removes the pickup, as the Remove above was refused. The
        // list is then cleared so that TearDown does not meet deleted scripts.
        for (CScript* s : m_scripts) DeleteScript(s);
        m_scripts.clear();
        EXPECT_EQ(LookupPickup(0), nullptr);
    }
}

TEST_F(PickupClassTest, TopLevelConstructorFails) {
    // Loaded directly, because Run would put the code inside a function and it would no longer be
    // top-level code.
    Load("top.nut", "try { Pickup(5, Vector(0, 0, 0)); } catch (e) { print(\"top: \" + e); }\n");
    EXPECT_NE(ReadScriptLog().find("top: Pickup() failed"), std::string::npos) << ReadScriptLog();
    // The failed constructor must not leave a pickup behind.
    EXPECT_EQ(PickupCount(), 0u);
}

// The same respawn is run twice for player 3, first without and then with the pickup streamed to
// that player. Only the second may leave a mark for the player.
TEST_F(PickupClassTest, RespawnRaisesTheEventAndMarksOnlyStreamedPlayers) {
    CScript* s = Load("respawn.nut", R"(
        seen <- "";
        function onPickupRespawn(p) { seen += typeof p + p.ID + " " + p.PickedUp + ";"; }
        function Make() { return CreatePickup(2, Vector(0, 0, 0)).ID; }
        function Respawn() { local p = FindPickup(0); return p.Respawn() + " " + p.PickedUp; }
        function Seen() { return seen; }
        function Remove() { return FindPickup(0).Remove(); }
    )");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(CallText(s, "Make"), "0");
    ASSERT_NE(AllocatePlayer(3), nullptr);
    CPickupPool* p = LookupPickup(0);
    // Set by hand, as no player picks anything up in this test. It gives the handler a true value
    // to see before Respawn clears it.
    p->SetFlag(PICKUP_PICKED_UP, true);
    EXPECT_EQ(CallText(s, "Respawn"), "true false");
    // The handler runs before the flag is cleared.
    EXPECT_EQ(CallText(s, "Seen"), "Pickup0 true;");
    // Player 3 exists, but the pickup is not streamed to them, so their byte stays 0.
    EXPECT_EQ(p->PlayerByte(3), 0);

    p->SetStreamedFor(3, true);
    EXPECT_EQ(CallText(s, "Respawn"), "true false");
    // The respawn is now noted as pending for the player who has the pickup streamed.
    EXPECT_TRUE(p->IsRespawnPendingFor(3));

    // Remove by its own script: true and gone; again: the instance no longer has a pickup.
    EXPECT_EQ(CallText(s, "Remove"), "true");
    EXPECT_EQ(LookupPickup(0), nullptr);
    EXPECT_EQ(PickupCount(), 0u);
}
