// The Player class, the player natives and the Vector class in a real VM without the network:
// what a script reads back after each write, the refusals and the misuse texts.
#include "api/player_class.h"

#include <gtest/gtest.h>

#include <string>

#include "api/native_registry.h"
#include "api/script_api.h"
#include "script/binding.h"
#include "script_vm_fixture.h"
#include "world/player_pool.h"

namespace {

using Case = SSnippetCase;

class PlayerClassTest : public NativesVMTest {
protected:
    // Player records live in a global pool and not in the fixture, so a record left here would
    // still hold its slot when the next test adds players.
    void TearDown() override {
        NativesVMTest::TearDown();
        ReleaseAllPlayers();
    }

    // The id must be a free slot, as the result of AllocatePlayer is used without a null check.
    // The pool owns the returned record: TearDown releases it, or DeletePlayer does so earlier.
    CPlayerPool* AddPlayer(uint8_t id, const char* name) {
        CPlayerPool* player = AllocatePlayer(id);
        player->SetName(name);
        return player;
    }
};

}  // namespace

// The cases share their records, so a value written by one snippet is still there in the next.
// Writing null to NametagColour reads r as 1 because the case before it stored Colour(1, 2, 3).
// Reordering the cases can change their expected texts.
TEST_F(PlayerClassTest, WritesStoreTheirRulesAndReadBack) {
    AddPlayer(0, "Abel");
    AddPlayer(1, "Tab");
    // With true the third field is the result; with false it is the error the snippet must raise.
    // Several integer members are cut to the width of their field: Health 300 keeps 300 - 256 =
    // 44, -1 becomes 255 and is then limited to 100, and Colour 0x12345 keeps its low 16 bits,
    // 0x2345 = 9029. A refused write such as WantedLevel 7 raises nothing and leaves the old
    // value.
    const Case cases[] = {
        // Health and armour: the low byte first, then at most 100.
        {"local p = FindPlayer(0); p.Health = 255; return p.Health", true, "100"},
        {"local p = FindPlayer(0); p.Health = 256; return p.Health", true, "0"},
        {"local p = FindPlayer(0); p.Health = 300; return p.Health", true, "44"},
        {"local p = FindPlayer(0); p.Health = -1; return p.Health", true, "100"},
        {"local p = FindPlayer(0); p.Armour = 50.9; return p.Armour", true, "50"},
        {"local p = FindPlayer(0); p.Skin = 300; return p.Skin", true, "44"},
        {"local p = FindPlayer(0); p.Team = 256 + 7; return p.Team", true, "7"},
        {"local p = FindPlayer(0); p.Score = -5; return p.Score", true, "-5"},
        {"local p = FindPlayer(0); p.Cash = 2147483647; return p.Cash", true, "2147483647"},
        {"local p = FindPlayer(0); p.Angle = 90; return p.Angle", true, "90"},
        {"local p = FindPlayer(0); p.Angle = \"x\"; return p.Angle", true, "0"},
        {"local p = FindPlayer(0); p.Colour = 0x12345; return p.Colour", true, "9029"},
        {"local p = FindPlayer(0); p.Alpha = 511; return p.Alpha", true, "255"},
        // Bools: only the bool true is true.
        {"local p = FindPlayer(0); p.Frozen = true; return p.Frozen", true, "true"},
        {"local p = FindPlayer(0); p.Frozen = 1; return p.Frozen", true, "false"},
        {"local p = FindPlayer(0); p.Muted = true; return p.Muted", true, "true"},
        {"local p = FindPlayer(0); p.Drunk = true; return p.Drunk", true, "true"},
        {"local p = FindPlayer(0); p.Immune = true; return p.Immune", true, "true"},
        {"local p = FindPlayer(0); p.Nametag = false; return p.Nametag", true, "false"},
        // Marker: integer or bool, nothing else.
        {"local p = FindPlayer(0); p.Marker = true; return p.Marker", true, "2"},
        {"local p = FindPlayer(0); p.Marker = 259; return p.Marker", true, "3"},
        {"local p = FindPlayer(0); p.Marker = 5; p.Marker = 1.0; return p.Marker", true, "5"},
        {"local p = FindPlayer(0); p.MarkerScale = 4; return p.MarkerScale", true, "4"},
        {"FindPlayer(0).MarkerScale = 2.0", false, "'MarkerScale' is not a member of Player"},
        {"FindPlayer(0).MarkerSprite = \"a\"", false, "'MarkerSprite' is not a member of Player"},
        {"return FindPlayer(0).MarkerSprite", false, "'MarkerSprite' is not a member of Player"},
        // Wanted level: above 6 refused.
        {"local p = FindPlayer(0); p.WantedLevel = 6; return p.WantedLevel", true, "6"},
        {"local p = FindPlayer(0); p.WantedLevel = 7; return p.WantedLevel", true, "6"},
        {"local p = FindPlayer(0); p.VirtualWorld = 3; p.VirtualWorld = 259; return p.VirtualWorld", true, "3"},
        // Nametag colour: a Colour with alpha 255; null refused; other values an error.
        {"local p = FindPlayer(0); p.NametagColour = Colour(1, 2, 3); local c = p.NametagColour;"
         " return c.r + \",\" + c.g + \",\" + c.b + \",\" + c.a",
         true, "1,2,3,255"},
        {"local p = FindPlayer(0); p.NametagColour = null; return p.NametagColour.r", true, "1"},
        {"FindPlayer(0).NametagColour = 5", false, "GetInstance: Invalid argument type"},
        // Positions are copies.
        {"local p = FindPlayer(0); p.Pos = Vector(1, 2.5, -3); return p.Pos.y", true, "2.5"},
        {"local p = FindPlayer(0); local v = p.Pos; v.x = 99; return p.Pos.x", true, "1"},
        {"FindPlayer(0).Pos = 5", false, "invalid instance type"},
        {"return FindPlayer(0).Velocity.z", true, "0"},
        // Unknown and read-only keys.
        {"return FindPlayer(0).Foo", false, "'Foo' is not a member of Player"},
        {"FindPlayer(0).ID = 5", false, "'ID' is not a member of Player"},
        {"FindPlayer(0)[3] = 5", false, "wrong argument type, expected 'string' got '3'"},
        {"local p = FindPlayer(0); return p.ID + \" \" + p.Ping + \" \" + p.Island + \" \" + p.Train", true,
         "0 -1 255 255"},
        {"return typeof FindPlayer(1) + \" \" + FindPlayer(1)", true, "Player Tab"},
        {"return (FindPlayer(0) <=> FindPlayer(1)) + \" \" + (FindPlayer(1) <=> FindPlayer(1))", true, "-1 0"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// A refused name raises no error; the script just reads back the name from before. "Tab" is
// refused because player 1 has it, and 5 because it is no string.
TEST_F(PlayerClassTest, Renaming) {
    AddPlayer(0, "Abel");
    AddPlayer(1, "Tab");
    // Both long snippets need named locals, because the case table stores just their c_str()
    // pointers, which must stay valid until the last case has run.
    const std::string tooLong = "local p = FindPlayer(0); p.Name = \"" + std::string(64, 'n') + "\"; return p.Name";
    const std::string plainTooLong =
        "local p = FindPlayer(0); p.Name = \"" + std::string(63, 'm') + "\"; return p.Name";
    // The expected names build on each other: Abel holds until the case with the percent sign,
    // which gives a?b?c, and the coloured name then gives Red. The last case expects Red because
    // its own plain name is refused. The 5 in "a?b?c 5" is the length of the script's string,
    // where the escape is one tab character.
    const Case cases[] = {
        {"local p = FindPlayer(0); p.Name = \"Tab\"; return p.Name", true, "Abel"},
        {"local p = FindPlayer(0); p.Name = \"\"; return p.Name", true, "Abel"},
        {"local p = FindPlayer(0); p.Name = 5; return p.Name", true, "Abel"},
        {tooLong.c_str(), true, "Abel"},
        {"local p = FindPlayer(0); p.Name = \"Abel\"; return p.Name", true, "Abel"},
        // "%" and control characters become "?"; the script's string stays as it was.
        {"local s = \"a%b\\tc\"; local p = FindPlayer(0); p.Name = s; return p.Name + \" \" + s.len()", true,
         "a?b?c 5"},
        // Colour codes stay in the coloured name only.
        {"local p = FindPlayer(0); p.ColouredName = \"[#FF0000]Red\"; return p.Name + \" \" + p.ColouredName", true,
         "Red [#FF0000]Red"},
        // A plain name of 63 characters is refused by the record; the coloured name is taken.
        {plainTooLong.c_str(), true, "Red"},
    };
    for (const Case& c : cases) RunCases(&c, 1);
}

// SetWeapon narrows its arguments as the members do: ammunition 70000 keeps 70000 - 65536 = 4464
// and weapon 259 becomes 3. Without a second argument the ammunition is 250. A wrong count is an
// error here, whereas Spawn answers two arguments with false.
TEST_F(PlayerClassTest, Methods) {
    AddPlayer(0, "Abel");
    AddPlayer(1, "Tab");
    // The default bounds are read before a later case replaces them. SetBoundaries keeps its
    // vectors as given, lower first, without sorting them: (5, 6, 7) and (1, 2, 3) give a lower z
    // of 7 and an upper x of 1. SetIgnored works in one direction only.
    const Case cases[] = {
        {"local p = FindPlayer(0); p.SetWeapon(3, 70000); return p.Weapon + \" \" + p.WeaponAmmo", true, "3 4464"},
        {"local p = FindPlayer(0); p.SetWeapon(259); return p.Weapon + \" \" + p.WeaponAmmo", true, "3 250"},
        {"FindPlayer(0).SetWeapon()", false, "Error in 'Player::SetWeapon' - Wrong number of arguments"},
        {"FindPlayer(0).SetWeapon(1, 2, 3)", false, "Error in 'Player::SetWeapon' - Wrong number of arguments"},
        {"local p = FindPlayer(0); p.ClearWeapons(); return p.Weapon", true, "0"},
        {"local a = FindPlayer(0); local b = FindPlayer(1); a.SetIgnored(b, true);"
         " return a.GetIgnored(b) + \" \" + b.GetIgnored(a)",
         true, "true false"},
        {"FindPlayer(0).SetIgnored(Colour(1, 2, 3), true)", false, "invalid instance type"},
        {"return FindPlayer(0).RemoveLimb(BODYPART_HEAD)", true, "true"},
        {"return FindPlayer(0).SetAnim(300)", true, "true"},
        {"return FindPlayer(0).ForceToSpawnScreen()", true, "true"},
        {"return FindPlayer(0).GetBoundariesLower().x + \" \" + FindPlayer(0).GetBoundariesUpper().z", true,
         "-2500 2500"},
        {"local p = FindPlayer(0); p.SetBoundaries(Vector(5, 6, 7), Vector(1, 2, 3));"
         " return p.GetBoundariesLower().z + \" \" + p.GetBoundariesUpper().x",
         true, "7 1"},
        {"FindPlayer(0).SetBoundaries(Vector(), Colour(1, 2, 3))", false, "invalid instance type"},
        {"return FindPlayer(0).SetVehicleEnterDoor(DOOR_PASSENGER)", true, "true"},
        // Spawn: the player's own class (the default one is missing here), two arguments false.
        {"return FindPlayer(0).Spawn()", true, "false"},
        {"return FindPlayer(0).Spawn(1, 2)", true, "false"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    // The snippet with DOOR_PASSENGER shows just a true result. Reading the record proves that the
    // door was stored, as code 11, and that the Spawn calls after it left it alone.
    EXPECT_EQ(LookupPlayer(0)->m_entryDoor, 11);
}

// A script can keep a Player instance longer than the player stays. Member access, method calls
// and conversion to text then raise an error, while KickPlayer and GetClosestPlayer accept the
// instance and answer false or null.
TEST_F(PlayerClassTest, InstanceOfAPlayerWhoLeft) {
    AddPlayer(0, "Abel");
    ASSERT_TRUE(m_vm.Run("kept <- FindPlayer(0); return kept.Name"));
    DeletePlayer(LookupPlayer(0));
    const Case cases[] = {
        {"return kept.Name", false, "'self' is not an instance of Player"},
        {"kept.Health = 5", false, "'self' is not an instance of Player"},
        {"kept.SetWeapon(1)", false, "'self' is not an instance of Player"},
        {"return \"\" + kept", false, "'self' is not an instance of Player"},
        {"return FindPlayer(0)", true, "null"},
        {"return KickPlayer(kept)", true, "false"},
        {"return GetClosestPlayer(kept)", true, "null"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    // A new player in the slot is reached through the old instance, as scripts expect.
    AddPlayer(0, "Newcomer");
    // The kept instance answers with the new name, so it is resolved through its slot on use and
    // not tied to the old record. Holding an instance therefore does not prove that it is still
    // the same person.
    ASSERT_TRUE(m_vm.Run("return kept.Name"));
    EXPECT_EQ(m_vm.m_result, "Newcomer");
}

TEST_F(PlayerClassTest, FindAndClosest) {
    // Abel is added first although his slot is higher than Tab's. Both names contain "ab", so the
    // text search must return Abel; a search in slot order would give Tab.
    CPlayerPool* abel = AddPlayer(2, "Abel");
    CPlayerPool* tab = AddPlayer(0, "Tab");
    CPlayerPool* far = AddPlayer(5, "Faraway");
    // The distances sit at the range limit: Tab is 4999 from Abel and counts as near, while
    // Faraway is exactly 5000 from him.
    abel->m_position = {0.0f, 0.0f, 0.0f};
    tab->m_position = {4999.0f, 0.0f, 0.0f};
    far->m_position = {0.0f, 0.0f, 5000.0f};
    // A number is cut to its low byte before the lookup, so 256 finds slot 0. It is not folded
    // further: 130 finds nobody although slot 2 is taken. A float or a wrong number of arguments
    // gives null instead of an error.
    const Case cases[] = {
        {"return FindPlayer(256).Name", true, "Tab"},
        {"return FindPlayer(2.0)", true, "null"},
        {"return FindPlayer(128 + 2)", true, "null"},
        {"return FindPlayer(3)", true, "null"},
        // Connection order, case ignored, inside names.
        {"return FindPlayer(\"ab\").Name", true, "Abel"},
        {"return FindPlayer(\"AWAY\").Name", true, "Faraway"},
        {"return FindPlayer(\"zz\")", true, "null"},
        {"return FindPlayer()", true, "null"},
        {"return FindPlayer(1, 2)", true, "null"},
        {"return GetClosestPlayer(FindPlayer(2)).Name", true, "Tab"},
        {"return GetClosestPlayer(FindPlayer(0)).Name", true, "Abel"},
        {"GetClosestPlayer(5)", false, "invalid instance type"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    // Now both other players are exactly 5000 from Abel, and the null shows that the limit itself
    // is out of range.
    tab->m_position = {5000.0f, 0.0f, 0.0f};
    ASSERT_TRUE(m_vm.Run("return GetClosestPlayer(FindPlayer(2))"));
    EXPECT_EQ(m_vm.m_result, "null");
}

// The order of the cases matters. The first four calls have wrong arguments and must leave both
// players in place; the kick and the ban then succeed once each, and the second kick through the
// kept instance gives false because its slot is empty.
TEST_F(PlayerClassTest, KickWithoutNetworkRemovesTheRecordAndBanNativesCheckText) {
    AddPlayer(0, "Abel");
    AddPlayer(1, "Tab");
    const Case cases[] = {
        {"return KickPlayer()", true, "false"},
        {"KickPlayer(5)", false, "invalid instance type"},
        {"BanPlayer(5)", false, "invalid instance type"},
        {"return BanPlayer(FindPlayer(1), 2, 3)", true, "false"},
        {"kept <- FindPlayer(0); return KickPlayer(kept)", true, "true"},
        {"return FindPlayer(0)", true, "null"},
        {"return KickPlayer(kept)", true, "false"},
        {"return BanPlayer(FindPlayer(1))", true, "true"},
        {"return FindPlayer(1) == null", true, "true"},
        {"return BanIP(\"\") + \" \" + BanQFID(\"\") + \" \" + UnbanIP(\"\") + \" \" + UnbanName(\"\")", true,
         "false false false false"},
        {"return UnbanName(\"Nobody\") + \" \" + UnbanQFID(\"X\") + \" \" + UnbanIP(\"1.2.3.4\")", true,
         "true true true"},
        {"BanIP(5)", false, "parameter 1 has an invalid type 'integer' ; expected: 'string'"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    EXPECT_EQ(PlayerTable.Count(), 0u);
    EXPECT_TRUE(PlayerList().empty());
}

TEST(PlayerClassRules, LimbCodesAndHealthLimit) {
    // Parts 2 to 5 give the next higher code, 6 gives 2 and the others listed give 0. The part is
    // not cut to a byte: 258 would become 2 and give 3, yet 0 is expected.
    const struct {
        int64_t part;
        uint8_t code;
    } limbs[] = {{0, 0}, {1, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 2}, {7, 0}, {-1, 0}, {258, 0}};
    for (const auto& l : limbs) EXPECT_EQ(LimbWireCode(l.part), l.code) << l.part;
    // The cut to the low byte comes before the limit. Limiting first would store 100 for 256
    // instead of 0.
    const struct {
        int64_t value;
        uint8_t stored;
    } health[] = {{0, 0}, {100, 100}, {101, 100}, {255, 100}, {256, 0}, {300, 44}, {-1, 100}, {356, 100}};
    for (const auto& h : health) EXPECT_EQ(LimitHealth(h.value), h.stored) << h.value;
}

// The comparison gives -1 when all components on the left are greater and 1 for the mixed (2, 0,
// 2), so < is true for (2, 2, 2) against (1, 1, 1). Tiny differences count as equal, and IsZero
// accepts 0.000001 but not 0.0000011.
TEST_F(PlayerClassTest, VectorClass) {
    // The key "yes" writes y, so the first letter decides, and index 2 writes z. A single number
    // gives the zero vector, while two numbers raise an error. Division by zero is plain float
    // division and gives inf.
    const Case cases[] = {
        {"return \"\" + Vector(0.5, 0, -3)", true, "0.50 0.00 -3.00"},
        {"return \"\" + Vector(5)", true, "0.00 0.00 0.00"},
        {"return Vector().Length()", true, "0"},
        {"Vector(1, 2)", false, "Vector3() wrong parameters"},
        {"Vector(Colour(1, 2, 3))", false, "invalid instance type"},
        {"return Vector(Vector(1, 2, 3)).z", true, "3"},
        {"local v = Vector(); v.yes = 7; return v.y", true, "7"},
        {"local v = Vector(); v[2] = 4; return v.z", true, "4"},
        {"return Vector().w", false, "'w' is not a member of Vector"},
        {"return \"\" + (Vector(1, 2, 3) + Vector(1, 1, 1))", true, "2.00 3.00 4.00"},
        {"return \"\" + (Vector(1, 2, 3) - Vector(1, 1, 1))", true, "0.00 1.00 2.00"},
        {"return \"\" + (Vector(1, 2, 3) * 2)", true, "2.00 4.00 6.00"},
        {"return (Vector(1, 2, 3) / 0).x", true, "inf"},
        {"return Vector(2, 2, 2) <=> Vector(1, 1, 1)", true, "-1"},
        {"return Vector(2, 0, 2) <=> Vector(1, 1, 1)", true, "1"},
        {"return Vector(1, 1, 1) <=> Vector(1.0000005, 1, 1)", true, "0"},
        {"return Vector(2, 2, 2) < Vector(1, 1, 1)", true, "true"},
        {"return Vector(0.000001, 0, 0).IsZero() + \" \" + Vector(0.0000011, 0, 0).IsZero()", true, "true false"},
        {"return Vector(3, 4, 0).Length() + \" \" + Vector(1, 1, 1).Distance(Vector(1, 4, 5))", true, "5 5"},
        {"return typeof Vector()", true, "Vector"},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}
