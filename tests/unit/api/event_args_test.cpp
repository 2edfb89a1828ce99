// Player arguments of script events with the real script host: pinned for the whole delivery,
// handed as Player instances, and refused once the player has gone.
#include <gtest/gtest.h>

#include "api/script_api.h"
#include "script/events.h"
#include "script/script.h"
#include "unit/script/script_fixture.h"
#include "world/player_pool.h"

namespace {

class ApiEventTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();  // replaces the fixture's registrar and hooks with the real ones
    }
    void TearDown() override {
        ScriptTest::TearDown();
        ReleaseAllPlayers();
    }
};

}  // namespace

TEST_F(ApiEventTest, PlayerArgumentsArePinnedForTheDeliveryAndCheckedAfterwards) {
    CPlayerPool* player = AllocatePlayer(5);
    ASSERT_NE(player, nullptr);
    CScript* first = Load("first.nut", R"(
        kept <- null;
        function onPlayerChat(player, text) {
            kept = player;
            seen <- typeof player + " " + player.ID + " " + text;
            return 0;
        }
        function Seen() { return seen; }
        function KeptId() { try { return kept.ID; } catch (e) { return "ERR:" + e; } }
    )");
    CScript* second = Load("second.nut", R"(
        called <- false;
        function onPlayerChat(player, text) { called = true; }
        function Called() { return called; }
    )");
    ASSERT_TRUE(first && second);

    const int refsBefore = player->RefCount();
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(RaiseEvent(EEvent::PlayerChat, {PlayerArg(5), TextArg("hi")}));  // the first handler returns 0
    }
    EXPECT_EQ(player->RefCount(), refsBefore);
    EXPECT_EQ(CallText(first, "Seen"), "Player 5 hi");
    EXPECT_EQ(CallText(second, "Called"), "false");  // stopped before the second script
    EXPECT_EQ(CallText(first, "KeptId"), "5");

    DeletePlayer(player);
    EXPECT_EQ(CallText(first, "KeptId"), "ERR:'self' is not an instance of Player");

    // An event for a player who is not there passes null.
    CScript* third = Load("third.nut", R"(
        wasNull <- "not called";
        function onPlayerChat(player, text) { wasNull = (player == null); }
        function WasNull() { return wasNull; }
    )");
    RaiseEvent(EEvent::PlayerChat, {PlayerArg(5), TextArg("x")});
    EXPECT_EQ(CallText(third, "WasNull"), "true");
}
