// What a script owns: filing announces, unloading destroys in kind and filing order, a script
// removes only its own (the Remove rule of every entity class), and a leaving player's client
// entities go from every script.
#include "script/owned_entities.h"

#include <string>
#include <vector>

#include "script_fixture.h"

namespace {

std::vector<std::string> g_calls;

std::string Describe(const char* what, const ScriptEntityRef& r) {
    return std::string(what) + ":" + std::to_string(r.kind) + "/" + std::to_string(r.id) + "/" +
           std::to_string(r.owner);
}
void Announce(const ScriptEntityRef& r) {
    g_calls.push_back(Describe("new", r));
}
void Destroy(const ScriptEntityRef& r) {
    g_calls.push_back(Describe("del", r));
}

class OwnedEntitiesTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        g_calls.clear();
        for (int k = 0; k < OWNED_KIND_COUNT; ++k) SetOwnedKindHooks((OwnedKind)k, {Announce, Destroy});
    }
    void TearDown() override {
        ScriptTest::TearDown();
        for (int k = 0; k < OWNED_KIND_COUNT; ++k) SetOwnedKindHooks((OwnedKind)k, {});
    }
};

TEST_F(OwnedEntitiesTest, UnloadDestroysByKindThenFilingOrder) {
    CScript* s = Load("a.nut", "");
    CScriptOwnedEntities* owned = s->Owned();
    ASSERT_TRUE(owned->Add(OWNED_BLIP, {SCRIPT_ENTITY_BLIP, 1, -1}));
    ASSERT_TRUE(owned->Add(OWNED_VEHICLE, {SCRIPT_ENTITY_VEHICLE, 5, -1}));
    ASSERT_TRUE(owned->Add(OWNED_VEHICLE, {SCRIPT_ENTITY_VEHICLE, 2, -1}));
    ASSERT_TRUE(owned->Add(OWNED_TIMER, {SCRIPT_ENTITY_TIMER, 0, -1}));
    EXPECT_FALSE(owned->Add(OWNED_VEHICLE, {SCRIPT_ENTITY_VEHICLE, 2, -1}));  // already listed
    EXPECT_EQ(g_calls.size(), 4u);
    g_calls.clear();
    DeleteScript(s);
    m_scripts.clear();
    EXPECT_EQ(g_calls, std::vector<std::string>({"del:6/5/-1", "del:6/2/-1", "del:18/0/-1", "del:17/1/-1"}));
}

TEST_F(OwnedEntitiesTest, ScriptRemovesOnlyWhatItCreated) {
    CScript* a = Load("a.nut", "");
    CScript* b = Load("b.nut", "");
    const ScriptEntityRef car{SCRIPT_ENTITY_VEHICLE, 7, -1};
    a->Owned()->Add(OWNED_VEHICLE, car);
    g_calls.clear();
    EXPECT_FALSE(b->Owned()->Remove(OWNED_VEHICLE, car));
    EXPECT_FALSE(a->Owned()->Remove(OWNED_OBJECT, {SCRIPT_ENTITY_OBJECT, 7, -1}));  // never filed
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(FindOwnerScript(OWNED_VEHICLE, car), a);
    EXPECT_TRUE(RemoveOwnedEntityAnywhere(OWNED_VEHICLE, car));
    EXPECT_EQ(g_calls, std::vector<std::string>({"del:6/7/-1"}));
    EXPECT_EQ(FindOwnerScript(OWNED_VEHICLE, car), nullptr);
    EXPECT_FALSE(RemoveOwnedEntityAnywhere(OWNED_VEHICLE, car));
}

TEST_F(OwnedEntitiesTest, LeavingPlayerLosesClientEntitiesOfEveryScript) {
    CScript* a = Load("a.nut", "");
    CScript* b = Load("b.nut", "");
    a->Owned()->Add(OWNED_SPHERE, {SCRIPT_ENTITY_SPHERE, 1, 4});
    a->Owned()->Add(OWNED_SPHERE, {SCRIPT_ENTITY_SPHERE, 2, -1});  // global: stays
    a->Owned()->Add(OWNED_BLIP, {SCRIPT_ENTITY_BLIP, 3, 4});
    b->Owned()->Add(OWNED_SPHERE, {SCRIPT_ENTITY_SPHERE, 1, 5});  // another player's: stays
    b->Owned()->Add(OWNED_CHECKPOINT, {SCRIPT_ENTITY_CHECKPOINT, 0, 4});
    b->Owned()->Add(OWNED_VEHICLE, {SCRIPT_ENTITY_VEHICLE, 4, -1});
    g_calls.clear();
    RemovePlayerClientEntities(4);
    EXPECT_EQ(g_calls, std::vector<std::string>({"del:10/1/4", "del:17/3/4", "del:9/0/4"}));
    EXPECT_EQ(a->Owned()->Count(OWNED_SPHERE), 1u);
    EXPECT_EQ(b->Owned()->Count(OWNED_SPHERE), 1u);
    EXPECT_EQ(b->Owned()->Count(OWNED_VEHICLE), 1u);
}

// The rule of Remove in every entity class, for each kind it applies to: only the script that
// created the entity removes it; another script's entity, a content entity or one already
// removed stays untouched and gives false.
TEST_F(OwnedEntitiesTest, RemoveOnlyWhatTheCallerCreated) {
    CScript* creator = Load("creator.nut", "");
    CScript* other = Load("other.nut", "");
    const ScriptEntityRef refs[] = {
        {SCRIPT_ENTITY_VEHICLE, 7, -1},    {SCRIPT_ENTITY_OBJECT, 7, -1},    {SCRIPT_ENTITY_PICKUP, 7, -1},
        {SCRIPT_ENTITY_CHECKPOINT, 7, -1}, {SCRIPT_ENTITY_CHECKPOINT, 7, 4},  // a client checkpoint of player 4
        {SCRIPT_ENTITY_SPHERE, 7, -1},     {SCRIPT_ENTITY_BLIP, 7, -1},
    };
    for (const ScriptEntityRef& ref : refs) {
        SCOPED_TRACE(Describe("ref", ref));
        const OwnedKind kind = OwnedKindOf(ref.kind);
        ASSERT_NE(kind, OWNED_NONE);
        ASSERT_TRUE(creator->Owned()->Add(kind, ref));
        const ScriptEntityRef content{ref.kind, 8, ref.owner};  // listed by no script
        g_calls.clear();

        EXPECT_FALSE(RemoveIfCreatedBy(other->Owned(), ref));
        EXPECT_FALSE(RemoveIfCreatedBy(nullptr, ref));
        EXPECT_FALSE(RemoveIfCreatedBy(creator->Owned(), content));
        EXPECT_TRUE(g_calls.empty());
        EXPECT_TRUE(creator->Owned()->Contains(kind, ref));  // another script's call left it alone

        EXPECT_TRUE(RemoveIfCreatedBy(creator->Owned(), ref));
        EXPECT_EQ(g_calls, std::vector<std::string>({Describe("del", ref)}));
        EXPECT_FALSE(creator->Owned()->Contains(kind, ref));
        EXPECT_FALSE(RemoveIfCreatedBy(creator->Owned(), ref));  // already removed
        EXPECT_EQ(g_calls.size(), 1u);
    }
    // Kinds without an owned list are never removed this way.
    EXPECT_FALSE(RemoveIfCreatedBy(creator->Owned(), {SCRIPT_ENTITY_PLAYER, 0, -1}));
    EXPECT_FALSE(RemoveIfCreatedBy(creator->Owned(), {SCRIPT_ENTITY_SPAWNCLASS, 0, -1}));
}

}  // namespace
