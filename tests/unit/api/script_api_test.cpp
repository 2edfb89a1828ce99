// The registered script API as a script sees it in a real VM: constants, classes and the
// message natives' misuse texts. No network runs, so nothing is sent.
#include "api/script_api.h"

#include <gtest/gtest.h>

#include "../script/script_fixture.h"
#include "api/entity_class.h"
#include "api/native_registry.h"
#include "api/player_class.h"
#include "script/binding.h"
#include "script_vm_fixture.h"
#include "world/player_pool.h"

namespace {

using Case = SSnippetCase;

class ScriptApiTest : public NativesVMTest {
protected:
    void TearDown() override {
        NativesVMTest::TearDown();
        ReleaseAllPlayers();
    }
};

}  // namespace

// Constants resolve by name without being slots of the root table: MAX_PLAYERS can be read, yet
// getroottable() does not contain it. Writing to one raises an error, and an unknown name raises a
// different one.
TEST_F(ScriptApiTest, ConstantsAndClasses) {
    // Integers are cut to the field's width: Colour keeps 300 - 256 = 44, and x of VectorScreen
    // wraps as a signed 16-bit number, 40000 - 65536 = -25536. Colour refuses a float, while
    // VectorScreen takes 1.9.
    const Case cases[] = {
        {"return MAX_PLAYERS", true, "128", nullptr},
        {"return MAX_VEHICLES", true, "2500", nullptr},
        {"return VEH_INFERNUS", true, "101", nullptr},
        {"return WEP_SNIPER", true, "7", nullptr},
        {"return KEY_INCAR_HORN | KEY_INCAR_FIRE", true, "6", nullptr},
        {"return BLIP_AMMU + DONALD_LOVES_STASH_GARAGE", true, "46", nullptr},
        {"return PARTREASON_CRASHED", true, "4", nullptr},
        {"MAX_PLAYERS = 5", false, "setVar(): Cannot write to constant: MAX_PLAYERS", nullptr},
        {"return \"MAX_PLAYERS\" in getroottable()", true, "false", nullptr},  // no slot
        {"return NOT_A_CONSTANT", false, "getVarInfo: Could not retrieve UserData", nullptr},
        {"return typeof Colour + typeof VectorScreen + typeof Vector2D + typeof Player", true, "classclassclassclass",
         nullptr},
        {"return Colour(300, -1, 2).r", true, "44", nullptr},
        {"return Colour(1.0, 2, 3)", false, "Incorrect function argument", nullptr},
        {"return VectorScreen(40000, 1.9).x", true, "-25536", nullptr},
        {"return Vector2D(1, 2).y", true, "2", nullptr},
        // A Player made by the script has no player behind it.
        {"return Player() <=> Player()", false, "'self' is not an instance of Player", nullptr},
        {"return Player().Name", false, "'self' is not an instance of Player", nullptr},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Two kinds of failure are told apart. A raised error ends the snippet; its case has false and the
// error as the third field. A recorded error is the fourth field: the script goes on with an
// ordinary result. A nullptr there means that no recorded text is named.
TEST_F(ScriptApiTest, MessageNativesMisuse) {
    // Argument types are checked before players are looked up: SendPlayerMessage(Player(), 1, "x")
    // raises for the number, although the first argument has no player behind it. A text of the
    // wrong type is just recorded, so Message(5) still returns true.
    const Case cases[] = {
        // Wrong counts are recorded; the script goes on with false.
        {"return Message()", true, "false", "Error in 'Message()' - Invalid number of arguments"},
        {"return Message(\"a\", 1, 2)", true, "false", "Error in 'Message()' - Invalid number of arguments"},
        {"return MessagePlayer(\"a\")", true, "false", "Error in 'MessagePlayer()' - Invalid number of arguments"},
        {"return MessageAllExcept(\"a\", null, 1, 2)", true, "false",
         "Error in 'MessageToAllExcept()' - Invalid number of arguments"},
        {"return SendPlayerMessage(1, 2)", true, "false",
         "Error in 'SendPlayerMessage()' - Invalid number of arguments"},
        {"return BigMessage(\"a\", 1)", true, "false", "Error in 'BigMessage()' - Invalid number of arguments"},
        {"return SmallMessage(\"a\", 1, 2, 3, 4)", true, "false",
         "Error in 'SmallMessage()' - Invalid number of arguments"},
        {"return PagerMessage(\"a\", 1, 2)", true, "false", "Error in 'PagerMessage()' - Invalid number of arguments"},
        {"return ClearMessages(1, 2)", true, "false", "Error in 'ClearMessages()' - Invalid number of arguments"},
        // Forms that send to everybody succeed without players.
        {"return Message(\"hi\")", true, "true", nullptr},
        {"return Message(\"hi\", Colour(1, 2, 3))", true, "true", nullptr},
        {"return Message(\"hi\", 300, 0, 0)", true, "true", nullptr},
        {"return Message(5)", true, "true", "wrong argument type, expected 'string' got '5'"},
        {"return BigMessage(5, 1000, 1)", true, "true", "wrong argument type, expected 'string' got '5'"},
        {"return SmallMessage(\"s\", 1000, 1)", true, "true", nullptr},
        {"return PagerMessage(\"p\", 1, 2, 3)", true, "true", nullptr},
        {"return ClearMessages()", true, "true", nullptr},
        // Colours: null sends nothing, anything but a Colour is an error.
        {"return Message(\"hi\", null)", true, "false", nullptr},
        {"return Message(\"hi\", 5)", false, "GetInstance: Invalid argument type", nullptr},
        {"return Message(\"hi\", Vector2D(1, 2))", false, "GetInstance: Invalid argument type", nullptr},
        // Player arguments: another type is an error, a Player without his player gives false.
        {"return MessagePlayer(\"a\", 5)", false, "invalid instance type", nullptr},
        {"return MessagePlayer(\"a\", Colour(1, 2, 3))", false, "invalid instance type", nullptr},
        {"return MessagePlayer(\"a\", Player())", true, "false", nullptr},
        {"return MessageAllExcept(\"a\", \"x\")", false, "invalid instance type", nullptr},
        {"return SendPlayerMessage(Player(), 1, \"x\")", false, "invalid instance type", nullptr},
        {"return SendPlayerMessage(Player(), Player(), \"x\")", true, "false", nullptr},
        {"return BigMessage(1, \"a\", 1, 2)", false, "invalid instance type", nullptr},
        {"return PagerMessage(Player(), \"a\", 1, 2, 3)", true, "false", nullptr},
        {"return ClearMessages(null)", false, "invalid instance type", nullptr},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// The same script instance is tried with its player present and again after he is deleted; it
// stays in the root table between the two sets of cases.
TEST_F(ScriptApiTest, PlayerArgumentsReachLivePlayersOnly) {
    CPlayerPool* player = AllocatePlayer(3);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(m_vm.Run("return 1"));
    // A Player instance for slot 3 as an event would pass it.
    sq_pushroottable(m_vm.vm());
    sq_pushstring(m_vm.vm(), "p3", -1);
    // The instance must land on the stack above the key, since sq_newslot takes a key and a value.
    // If it cannot be pushed, the test stops before a slot is made from the wrong entries.
    ASSERT_TRUE(PushPlayerInstance(m_vm.vm(), 3));
    sq_newslot(m_vm.vm(), -3, SQFalse);
    sq_pop(m_vm.vm(), 1);

    // A number as the text is recorded and gives false here, whereas Message(5) returns true. A
    // null colour also gives false, as it does for Message.
    const Case live[] = {
        {"return typeof p3", true, "Player", nullptr},
        {"return p3.ID", true, "3", nullptr},
        {"return MessagePlayer(\"a\", p3)", true, "true", nullptr},
        {"return MessagePlayer(\"a\", p3, Colour(1, 2, 3))", true, "true", nullptr},
        {"return MessagePlayer(\"a\", p3, null)", true, "false", nullptr},
        {"return MessageAllExcept(\"a\", p3, 1, 2, 3)", true, "true", nullptr},
        {"return SendPlayerMessage(p3, p3, \"\")", true, "false", nullptr},  // empty text
        {"return SendPlayerMessage(p3, p3, 7)", true, "false", "wrong argument type, expected 'string' got '7'"},
        {"return SendPlayerMessage(p3, p3, \"hello\")", true, "true", nullptr},
        {"return BigMessage(p3, \"a\", 1, 2)", true, "true", nullptr},
        {"return ClearMessages(p3)", true, "true", nullptr},
        {"return p3.Foo", false, "'Foo' is not a member of Player", nullptr},
    };
    RunCases(live, sizeof(live) / sizeof(live[0]));

    // The record goes while p3 stays in the script, so the player pointer must not be used from
    // here on.
    DeletePlayer(player);
    // The check for a player behind the instance comes before the check of the key: p3.Foo now
    // fails on self and no longer on Foo.
    const Case gone[] = {
        {"return MessagePlayer(\"a\", p3)", true, "false", nullptr},
        {"return p3.Foo", false, "'self' is not an instance of Player", nullptr},
    };
    RunCases(gone, sizeof(gone) / sizeof(gone[0]));
}

namespace {

// The test calls functions of a loaded CScript, so it builds on ScriptTest. The API has to be
// installed here, after the base SetUp and before a script is loaded.
class ScriptApiResultTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();
    }
    void TearDown() override {
        ScriptTest::TearDown();
        ReleaseAllPlayers();
    }
};

}  // namespace

// A script function that returns a Player gives the caller that player, not null.
TEST_F(ScriptApiResultTest, CallResultThatIsAPlayerIsRecognised) {
    ASSERT_NE(AllocatePlayer(3), nullptr);
    // Slot 3 is taken and slot 9 is free, so p returns an instance and q returns null.
    CScript* s = Load("p.nut", "function p() { return FindPlayer(3); } function q() { return FindPlayer(9); }\n");
    ASSERT_NE(s, nullptr);
    s->BeginCall("p");
    // The function takes no arguments, so EndCallResult can follow BeginCall directly; it hands
    // back the script's return value as a variant.
    CScriptVariant player = s->EndCallResult();
    EXPECT_EQ(player.type, static_cast<uint32_t>(SCRIPT_ARG_PLAYER));
    EntityRef ref;
    // The type is checked first because it tells how value is to be read. The player arrives as an
    // encoded reference in the pointer member, and ref.id means something only after decoding has
    // succeeded, hence the ASSERT.
    ASSERT_TRUE(DecodeEntityRef(player.value.p, ref));
    EXPECT_EQ(ref.id, 3u);
    s->BeginCall("q");
    // An empty slot must arrive as the null type, not as a player reference with id 9.
    EXPECT_EQ(s->EndCallResult().type, static_cast<uint32_t>(SCRIPT_ARG_NULL));
}
