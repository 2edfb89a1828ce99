// The Checkpoint, Sphere and Blip classes and their natives in real script VMs listed as
// scripts: what a script reads back, the refusals, the recorded texts, that only the creating
// script removes what it made, and the instances that events pass.
#include <gtest/gtest.h>

#include <string>

#include "api/script_api.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "script_fixture.h"
#include "world/blip_pool.h"
#include "world/checkpoint_pool.h"
#include "world/entity_kinds.h"
#include "world/player_pool.h"
#include "world/sphere_pool.h"

namespace {

// Rows run in order in one VM and share its entities, so a row can depend on what an earlier one
// created or changed. The last error is compared only for rows whose body does not begin with
// "try".
struct Case {
    const char* body;       // a function body
    const char* result;     // its result as text
    const char* lastError;  // the VM's last error after it ("" for none)
};

class MarkerClassTest : public ScriptTest {
protected:
    // The base fixture is set up before the script API is installed. Players 0 and 1 must exist
    // because the scripts get the owners of client entities through FindPlayer(0) and
    // FindPlayer(1).
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();
        AllocatePlayer(0)->SetName("Abel");
        AllocatePlayer(1)->SetName("Tab");
    }
    void TearDown() override {
        ScriptTest::TearDown();  // unloading the scripts removes what they made
        // The counts are unsigned, so a sum of zero means that all six tables are empty. The check
        // stands before ReleaseAllEntityKinds so that it measures only what unloading the scripts
        // removed.
        EXPECT_EQ(CheckpointTable.Count() + ClientCheckpointTable.Count() + SphereTable.Count() +
                      ClientSphereTable.Count() + BlipTable.Count() + ClientBlipTable.Count(),
                  0u);
        ReleaseAllEntityKinds();
    }

    // EXPECT is used instead of ASSERT, so a failing row does not stop the rest, though later rows
    // that need its entity may then fail as well. The search with rfind from position 0 matches
    // only at the start of the body, which makes it a prefix test for the rows built with CATCH.
    void RunCases(CScript* script, const Case* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(Exec(script, cases[i].body), cases[i].result) << cases[i].body;
            // A caught script error stays the VM's last error; the recorded texts are checked
            // where nothing was thrown.
            if (std::string(cases[i].body).rfind("try", 0) != 0)
                EXPECT_EQ(LastErrorText(script), cases[i].lastError) << cases[i].body;
        }
    }
};

// Turns a thrown error into the function's result so that its text can be compared. If nothing is
// thrown and the code has no return, the function yields null and the row fails against its
// expected text. The argument must be a string literal, because the pieces are joined by literal
// concatenation, and the leading "try" is what RunCases looks for.
#define CATCH(code) "try { " code " } catch (e) { return e; }"

TEST_F(MarkerClassTest, CheckpointScriptCases) {
    // Id gives the text "null" for a lookup that found nothing, so rows can join several lookups
    // into one string without reading ID from null.
    CScript* s = Load("a.nut", "function Id(c) { return c == null ? \"null\" : c.ID; }");
    // The first row creates checkpoint 0 and nearly all later rows use it, so it has to stay
    // first. World and type keep only their low 8 bits: 256 reads back as 0, and 258 as 258 - 256
    // = 2. Assigning a colour with alpha 10 still reads back 255. The refused creations leave
    // nothing behind, which is why the count is still 1 after them.
    const Case cases[] = {
        // Checkpoint 0: r, g, b stored unchanged, alpha 255.
        {"local c = CreateCheckpoint(Vector(1, 2, 3), 5.0, 300, 0, 0); local k = c.Colour;"
         "return k.r + \",\" + k.g + \",\" + k.b + \",\" + k.a + \",\" + c.Radius + \",\" + c.Pos.z",
         "300,0,0,255,5,3", ""},
        {"local c = FindCheckpoint(0); c.VirtualWorld = 256; return c.VirtualWorld", "0", ""},
        {"local c = FindCheckpoint(0); c.VirtualWorld = 7; c.VirtualWorld = 7; return c.VirtualWorld", "7", ""},
        {"local c = FindCheckpoint(0); c.Type = 258; return c.Type", "2", ""},
        {"local c = FindCheckpoint(0); c.Radius = \"x\"; return c.Radius", "0", ""},
        {"local c = FindCheckpoint(0); local k = Colour(1, 2, 3); k.a = 10; c.Colour = k;"
         "return c.Colour.g + \",\" + c.Colour.a",
         "2,255", ""},
        {CATCH("FindCheckpoint(0).Colour = null;"), "'Colour' is not a member of Checkpoint", ""},
        {CATCH("FindCheckpoint(0).Colour = Vector(1, 2, 3);"), "GetInstance: Invalid argument type", ""},
        {CATCH("FindCheckpoint(0).Owner = 1;"), "'Owner' is not a member of Checkpoint", ""},
        {CATCH("FindCheckpoint(0).Pos = 5;"), "invalid instance type", ""},
        {"local c = FindCheckpoint(0); c.Pos = Vector(4, 5, 6); return c.Pos.y", "5", ""},
        {"return FindCheckpoint(0).Owner", "null", ""},
        {"return typeof FindCheckpoint(0)", "Checkpoint", ""},
        // IDs are cut to 16 bits; a string reads as 0.
        {"return Id(FindCheckpoint(65536))", "0", ""},
        {"return Id(FindCheckpoint(\"x\"))", "0", ""},
        {"return Id(FindCheckpoint(250))", "null", ""},
        {"return FindCheckpoint()", "null", "Error in 'FindCheckpoint()' - Invalid number of arguments"},
        {CATCH("FindCheckpoint(0, 5);"), "invalid instance type", ""},
        {"return GetCheckpointCount(1)", "false", ""},
        {"return GetCheckpointCount()", "1", ""},
        // Creation refusals.
        {"return CreateCheckpoint(Vector(), 1.0, null)", "null", ""},
        {"return CreateCheckpoint(Vector(), 1.0, 1, 2)", "null",
         "Error in 'CreateCheckpoint()' - Invalid number of arguments"},
        {CATCH("CreateCheckpoint(5, 1.0);"), "invalid instance type", ""},
        {CATCH("CreateCheckpoint(Vector(), 1.0, Vector2D(1, 2));"), "GetInstance: Invalid argument type", ""},
        {"return GetCheckpointCount()", "1", ""},
        // A client checkpoint: its own row, its owner, not counted.
        {"local c = CreateClientCheckpoint(Vector(), 2.0, Colour(1, 2, 3), FindPlayer(1));"
         "return c.ID + \",\" + c.Owner.ID + \",\" + c.Colour.b + \",\" + GetCheckpointCount()",
         "0,1,3,1", ""},
        {"return Id(FindCheckpoint(0, FindPlayer(1))) + \",\" + Id(FindCheckpoint(0, FindPlayer(0)))", "0,null", ""},
        {"return CreateClientCheckpoint(Vector(), 2.0, FindPlayer(1)).ID", "1", ""},
        {"return CreateClientCheckpoint(Vector(), 2.0, 1, 2, FindPlayer(1))", "null",
         "Error in 'CreateClientCheckpoint()' - Invalid number of arguments"},
        {CATCH("CreateClientCheckpoint(Vector(), 2.0, 5);"), "invalid instance type", ""},
        // A world and a client checkpoint with one ID compare equal.
        {"return FindCheckpoint(0) <=> FindCheckpoint(0, FindPlayer(1))", "0", ""},
        {"return FindCheckpoint(0) <=> FindCheckpoint(1, FindPlayer(1))", "-1", ""},
    };
    RunCases(s, cases, sizeof(cases) / sizeof(cases[0]));
    // Two creations for player 1 succeeded, with IDs 0 and 1. The call with too many arguments and
    // the one that threw added no entry to his row.
    EXPECT_EQ(ClientCheckpointTable.RowCount(1), 2u);
}

// The operators make one result cover three calls. With || script b goes on to the next Remove
// only after a false, so "false" means that all three refused; with && script a goes on only after
// a true, so "true" means that all three removed.
TEST_F(MarkerClassTest, OnlyTheCreatingScriptRemoves) {
    // The slot k is created at load because a later body assigns to it with plain =, which
    // Squirrel refuses for a slot that does not exist.
    CScript* a = Load("a.nut", "k <- null;");
    CScript* b = Load("b.nut", "function Rm(x) { return x.Remove(); }");
    EXPECT_EQ(Exec(a,
                   "CreateCheckpoint(Vector(), 1.0); CreateSphere(Vector(), 1.0); CreateBlip(1, Vector());"
                   "return 1"),
              "1");
    // b's instances of a's entities: false each, and they stay.
    EXPECT_EQ(Exec(b, "return FindCheckpoint(0).Remove() || FindSphere(0).Remove() || FindBlip(0).Remove()"), "false");
    // One checkpoint, one sphere and one blip are still there, so the refusals in b had no side
    // effect on the tables.
    EXPECT_EQ(CheckpointTable.Count() + SphereTable.Count() + BlipTable.Count(), 3u);
    EXPECT_EQ(Exec(a, "return FindCheckpoint(0).Remove() && FindSphere(0).Remove() && FindBlip(0).Remove()"), "true");
    EXPECT_EQ(CheckpointTable.Count() + SphereTable.Count() + BlipTable.Count(), 0u);
    // A kept instance of a removed entity is refused.
    EXPECT_EQ(Exec(a, "k = CreateSphere(Vector(), 1.0); k.Remove(); " CATCH("return k.Radius;")),
              "'self' is not an instance of Sphere");
}

// Follows the reference counts of two entities through Pin, removal and Unpin, and in between
// hands the pinned sphere to a script function the way an event argument is passed.
TEST_F(MarkerClassTest, EventArgumentsPinCheckpointsAndSpheres) {
    // Show packs class, ID and ownership into one string: "w" for an instance without an owner,
    // "c" for one with an owner. Client sphere 0 therefore gives "Sphere0c".
    CScript* a = Load("a.nut", "function Show(x) { return typeof x + x.ID + (x.Owner == null ? \"w\" : \"c\"); }");
    EXPECT_EQ(Exec(a, "CreateCheckpoint(Vector(), 1.0); CreateClientSphere(Vector(), 1.0, FindPlayer(1)); return 1"),
              "1");
    IScriptEntityHooks* hooks = GetScriptEntityHooks();
    // The fields are kind, ID and owner. Owner -1 means a world entity, and 1 means the row of
    // player 1, matching the two entities created just above.
    const ScriptEntityRef checkpoint{SCRIPT_ENTITY_CHECKPOINT, 0, -1};
    const ScriptEntityRef sphere{SCRIPT_ENTITY_SPHERE, 0, 1};
    ASSERT_TRUE(hooks->Pin(checkpoint));
    ASSERT_TRUE(hooks->Pin(sphere));
    // The owner is part of the identity: sphere 0 exists only in player 1's row, so the same ID
    // with owner -1 finds nothing to pin.
    EXPECT_FALSE(hooks->Pin(ScriptEntityRef{SCRIPT_ENTITY_SPHERE, 0, -1}));  // no world sphere 0
    // One reference belongs to the entity's place in the table and the other to the pin. Removing
    // it below gives up the first, which takes the count from 2 to 1.
    EXPECT_EQ(LookupCheckpoint(0)->RefCount(), 2);
    // Removed while pinned: gone from its table, its memory kept until the unpin.
    CCheckpointPool* kept = LookupCheckpoint(0);
    EXPECT_EQ(Exec(a, "return FindCheckpoint(0).Remove()"), "true");
    EXPECT_EQ(LookupCheckpoint(0), nullptr);
    EXPECT_EQ(kept->RefCount(), 1);
    // This gives up the last reference, so kept must not be used from here on.
    hooks->Unpin(checkpoint);
    {
        CScopedVMSwitch vm(a->VM());
        // Builds the call on the VM stack: the root table, then Show, which sq_rawget puts in
        // place of its name, then the root table again as "this", then the sphere instance. The
        // argument count of 2 in sq_call includes "this".
        sq_pushroottable(a->VM());
        sq_pushstring(a->VM(), "Show", -1);
        sq_rawget(a->VM(), -2);
        sq_pushroottable(a->VM());
        ASSERT_TRUE(hooks->PushInstance(a->VM(), sphere));
        ASSERT_TRUE(SQ_SUCCEEDED(sq_call(a->VM(), 2, SQTrue, SQTrue)));
        // Starts as null so that a result that is not a string fails the comparison instead of
        // leaving the pointer unset. The text belongs to the VM, so it is compared before the
        // result is popped.
        const SQChar* text = nullptr;
        sq_getstring(a->VM(), -1, &text);
        EXPECT_STREQ(text, "Sphere0c");
        // sq_call took its two arguments off the stack but left the closure, so three values
        // remain: the result, Show and the first root table.
        sq_pop(a->VM(), 3);
    }
    hooks->Unpin(sphere);
    // Only the table's reference is left, so the pin and the script call leaked none. The owner
    // comes before the ID here, the reverse of the order in ScriptEntityRef.
    EXPECT_EQ(LookupClientSphere(1, 0)->RefCount(), 1);
}

TEST_F(MarkerClassTest, LeavingOwnerTakesEveryScriptsClientEntities) {
    // Each script that runs this makes three entities for player 1 and one blip for player 0. The
    // last blip shows that the cleanup goes by owner and does not empty the scripts' whole lists.
    const char* make =
        "CreateClientCheckpoint(Vector(), 1.0, FindPlayer(1)); CreateClientSphere(Vector(), 1.0, FindPlayer(1));"
        "CreateClientBlip(FindPlayer(1), 1, Vector()); CreateClientBlip(FindPlayer(0), 1, Vector()); return 1";
    CScript* a = Load("a.nut", "");
    CScript* b = Load("b.nut", "");
    EXPECT_EQ(Exec(a, make), "1");
    EXPECT_EQ(Exec(b, make), "1");
    // Two scripts with three entities each for player 1 give 6.
    EXPECT_EQ(ClientCheckpointTable.RowCount(1) + ClientSphereTable.RowCount(1) + ClientBlipTable.RowCount(1), 6u);
    // The way out of a leaving player: the scripts' records first, then his rows.
    RemovePlayerClientEntities(1);
    DeletePlayer(LookupPlayer(1));
    for (CScript* s : {a, b}) {
        EXPECT_EQ(s->Owned()->Count(OWNED_CHECKPOINT), 0u);
        EXPECT_EQ(s->Owned()->Count(OWNED_SPHERE), 0u);
        EXPECT_EQ(s->Owned()->Count(OWNED_BLIP), 1u);  // player 0's stays
    }
    EXPECT_EQ(ClientCheckpointTable.Count() + ClientSphereTable.Count(), 0u);
    // One blip for player 0 from each of the two scripts.
    EXPECT_EQ(ClientBlipTable.Count(), 2u);
    // The slot is filled again to show that its next holder starts with empty rows: each new
    // client entity gets ID 0.
    AllocatePlayer(1);
    EXPECT_EQ(Exec(a,
                   "return CreateClientCheckpoint(Vector(), 1.0, FindPlayer(1)).ID + \",\" +"
                   "CreateClientSphere(Vector(), 1.0, FindPlayer(1)).ID + \",\" +"
                   "CreateClientBlip(FindPlayer(1), 1, Vector()).ID"),
              "0,0,0");
}

// Argument errors differ from those of checkpoints: too many arguments to CreateSphere also report
// "Not enough arguments", and FindSphere with a wrong number of arguments gives null without
// recording an error.
TEST_F(MarkerClassTest, SphereScriptCases) {
    CScript* s = Load("a.nut", "function Id(c) { return c == null ? \"null\" : c.ID; }");
    // The first row creates sphere 0 without a colour and reads back the default 0,128,255 with
    // alpha 255. An assigned red of 300 is stored as 300 - 256 = 44, whereas a checkpoint keeps
    // 300. Three more spheres take IDs 1 to 3, so 65539 - 65536 = 3 finds the last one, and the
    // world count ends at 4 because client spheres are not counted.
    const Case cases[] = {
        {"local c = CreateSphere(Vector(1, 2, 3), 7); local k = c.Colour;"
         "return c.Radius + \",\" + k.r + \",\" + k.g + \",\" + k.b + \",\" + k.a",
         "7,0,128,255,255", ""},
        {"return CreateSphere(Vector())", "null", "CreateSphere() - Not enough arguments"},
        {"return CreateSphere(Vector(), 1.0, Colour(1, 2, 3), 4)", "null", "CreateSphere() - Not enough arguments"},
        {CATCH("CreateSphere(Vector(), 1.0, Vector2D(1, 2));"), "GetInstance: Invalid argument type", ""},
        {CATCH("CreateSphere(1, 1.0);"), "invalid instance type", ""},
        {"return CreateSphere(Vector(), 1.0, null)", "null", ""},
        {"return GetSphereCount()", "1", ""},
        {"local c = FindSphere(0); local k = Colour(300, 2, 3); k.a = 10; c.Colour = k;"
         "return c.Colour.r + \",\" + c.Colour.a",
         "44,255", ""},
        {"local c = FindSphere(0); c.Type = 3; c.Radius = 7; return c.Type + \",\" + c.Radius", "3,7", ""},
        {"local c = FindSphere(0); c.VirtualWorld = 256; return c.VirtualWorld", "0", ""},
        {CATCH("FindSphere(0).Colour = null;"), "'Colour' is not a member of Sphere", ""},
        {CATCH("FindSphere(0).Pos = 1;"), "invalid instance type", ""},
        {CATCH("return FindSphere(0).Nothing;"), "'Nothing' is not a member of Sphere", ""},
        {"return FindSphere(0).Owner", "null", ""},
        {"local c = CreateClientSphere(Vector(), 1.0, FindPlayer(0)); return c.Owner.ID + \",\" + GetSphereCount()",
         "0,1", ""},
        {"return CreateClientSphere(Vector(), 1.0)", "null", "CreateClientSphere() - Not enough arguments"},
        {"CreateSphere(Vector(), 1.0); CreateSphere(Vector(), 1.0); CreateSphere(Vector(), 1.0);"
         "return Id(FindSphere(65539))",
         "3", ""},
        {"return Id(FindSphere(3, FindPlayer(0))) + \",\" + Id(FindSphere(0, FindPlayer(0)))", "null,0", ""},
        {"return FindSphere()", "null", ""},
        {"return FindSphere(1, 2, 3)", "null", ""},
        {"return GetSphereCount(1)", "false", ""},
        {"return GetSphereCount()", "4", ""},
        {"return typeof FindSphere(1)", "Sphere", ""},
    };
    RunCases(s, cases, sizeof(cases) / sizeof(cases[0]));
    // Read while four world spheres and one client sphere still exist, since the script is
    // unloaded only in TearDown.
    EXPECT_EQ(CurrentSphereStreamInterval(), 1000u);
}

TEST_F(MarkerClassTest, BlipScriptCases) {
    CScript* s = Load("a.nut", "function Id(c) { return c == null ? \"null\" : c.ID; }");
    // Colour and size keep 8 bits (300 becomes 44, 258 becomes 2), while the display type keeps
    // 300. Blip 0 already fills one of 64 world places, so 63 of the 70 attempts succeed and the
    // other 7 give null without an error. The client blip is created after that and still gets ID
    // 0, so a full world table does not block a player's row. GetBlipCount accepts a player and
    // then counts only his blips.
    const Case cases[] = {
        {"local b = CreateBlip(5, 0.0, 0.0, 0.0);"
         "return b.Size + \",\" + b.DisplayType + \",\" + b.Colour + \",\" + b.Icon + \",\" + b.ID",
         "2,2,0,5,0", ""},
        {"local b = FindBlip(0); b.Colour = 300; b.Size = 258; return b.Colour + \",\" + b.Size", "44,2", ""},
        {"local b = FindBlip(0); b.DisplayType = 300; b.Icon = \"x\"; return b.DisplayType + \",\" + b.Icon", "300,0",
         ""},
        {"local b = FindBlip(0); b.Pos = Vector(1, 2, 3); return b.Pos.z", "3", ""},
        {CATCH("FindBlip(0).Pos = 3;"), "invalid instance type", ""},
        {CATCH("FindBlip(0).ID = 3;"), "'ID' is not a member of Blip", ""},
        {"return Id(FindBlip(256))", "0", ""},
        {"return Id(FindBlip(64))", "null", ""},
        {"return FindBlip(0).Owner", "null", ""},
        {"return GetBlipCount(1, 2)", "false", "Error in 'GetBlipCount()' - Invalid number of arguments"},
        {CATCH("GetBlipCount(1);"), "invalid instance type", ""},
        {CATCH("CreateBlip(1, 5);"), "invalid instance type", ""},
        {"return CreateBlip(1)", "null", "Error in 'CreateBlip()' - Invalid number of arguments"},
        {"local n = 0; for (local i = 0; i < 70; ++i) if (CreateBlip(1, Vector())) ++n; return n", "63", ""},
        {"return GetBlipCount()", "64", ""},
        {"local b = CreateClientBlip(FindPlayer(1), 3, Vector(1, 2, 3)); return b.Owner.ID + \",\" + b.ID", "1,0", ""},
        {"return GetBlipCount(FindPlayer(1)) + \",\" + GetBlipCount(FindPlayer(0))", "1,0", ""},
        {"return Id(FindBlip(0, FindPlayer(1))) + \",\" + Id(FindBlip(0, FindPlayer(0)))", "0,null", ""},
        {CATCH("CreateClientBlip(1, 3, Vector());"), "invalid instance type", ""},
        {"return CreateClientBlip(FindPlayer(1), 3)", "null",
         "Error in 'CreateClientBlip()' - Invalid number of arguments"},
        {"return FindBlip(3) <=> FindBlip(0, FindPlayer(1))", "1", ""},
        {"return typeof FindBlip(0)", "Blip", ""},
    };
    RunCases(s, cases, sizeof(cases) / sizeof(cases[0]));
}

}  // namespace
