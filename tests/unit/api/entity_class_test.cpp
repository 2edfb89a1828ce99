// The conventions every entity class follows, on a small test class "Blip" with a table of
// live IDs standing in for an entity table.
#include "api/entity_class.h"

#include <gtest/gtest.h>

#include "api/native_args.h"
#include "api/native_registry.h"
#include "script/owned_entities.h"
#include "script_vm_fixture.h"
#include "unit/script/script_fixture.h"

namespace {

// Which IDs exist, for Blip and Other alike. Scripts change it through SetLive, and it keeps its
// state from one snippet to the next.
bool g_live[8];
int64_t g_colour[8];

// The range is checked before the array is read. A negative number from a script becomes a large
// unsigned ID and fails the same check.
bool BlipExists(const EntityRef& ref) {
    return ref.id < 8 && g_live[ref.id];
}

SQInteger GetId(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, ref.id);
    return 1;
}
// Indexes without a check of its own: the ID has to be valid and live by the time a getter is
// called. The case that reads b.ID after SetLive(0, false) shows a dead entity being refused
// first.
SQInteger GetColour(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, g_colour[ref.id]);
    return 1;
}
// valueIndex is the stack position of the assigned value. It is read as an integer, so 4.7 is
// stored as 4.
SQInteger SetColour(HSQUIRRELVM vm, const EntityRef& ref, SQInteger valueIndex) {
    g_colour[ref.id] = ReadIntArg(vm, valueIndex);
    return ReturnBool(vm, true);
}

// A null setter makes a key read-only, and writing to it gives the same error as an unknown key.
const EntityProperty kBlipProperties[] = {{"ID", GetId, nullptr}, {"Colour", GetColour, SetColour}};
// Only the address counts, never the content. Two separate variables give two different tags,
// which is how an Other is told from a Blip.
char g_blipTag;  // stands in for the class declaration's address
char g_otherTag;
extern const EntityClassInfo kBlip;
// The last number must match the rows of kBlipProperties. The object is also a template argument
// of the metamethods below, so it needs static storage.
const EntityClassInfo kBlip = {"Blip", &g_blipTag, BlipExists, kBlipProperties, 2};
// Uses the same existence check as Blip, so when an Other is refused it is for its type and not
// for a missing entity.
const EntityClassInfo kOther = {"Other", &g_otherTag, BlipExists, nullptr, 0};

// Arguments start at index 2, since index 1 holds "this". Returning 0 gives the script null, as
// FindBlip(1) shows.
SQInteger FindBlip(HSQUIRRELVM vm) {
    EntityRef ref;
    ref.id = static_cast<uint32_t>(ReadIntArg(vm, 2));
    if (!BlipExists(ref)) return 0;
    PushEntityInstance(vm, kBlip, ref);
    return 1;
}
SQInteger FindOther(HSQUIRRELVM vm) {
    EntityRef ref;
    ref.id = static_cast<uint32_t>(ReadIntArg(vm, 2));
    PushEntityInstance(vm, kOther, ref);
    return 1;
}
// A method: the self check, then the entity's ID.
SQInteger BlipMethod(HSQUIRRELVM vm) {
    EntityRef ref;
    SQInteger error = 0;
    // On failure FetchSelf has already prepared the error, and its value must be returned as it is
    // for the script to see it.
    if (!FetchSelf(vm, kBlip, ref, error)) return error;
    sq_pushinteger(vm, ref.id);
    return 1;
}
// Three outcomes: a negative result is a wrong type and raises an error, as for 5 or an Other; 0
// is a Blip without a live entity and gives false; otherwise the ID is returned.
SQInteger TakesBlip(HSQUIRRELVM vm) {
    EntityRef ref;
    const int got = FetchEntityArg(vm, 2, kBlip, ref);
    if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (got == 0) return ReturnBool(vm, false);
    sq_pushinteger(vm, ref.id);
    return 1;
}
SQInteger SetLive(HSQUIRRELVM vm) {
    // The mask keeps the index within the eight entries whatever number the script passes.
    g_live[ReadIntArg(vm, 2) & 7] = ReadBoolArg(vm, 3);
    return 0;
}

// Builds the class on the stack and stores it in the root table. The metamethods are instantiated
// for kBlip, so another class must be declared without them.
void DeclareClass(HSQUIRRELVM vm, const EntityClassInfo& info, bool withMethods) {
    sq_pushroottable(vm);
    sq_pushstring(vm, info.name, -1);
    sq_newclass(vm, SQFalse);
    sq_settypetag(vm, -1, info.typeTag);
    // n counts "this" as well. The _set mask also lets a number through as the key, so that
    // EntitySet itself refuses it with the message the [3] case expects.
    struct Row {
        const char* name;
        SQFUNCTION fn;
        SQInteger n;
        const char* mask;
    } rows[] = {{"_typeof", EntityTypeOf<kBlip>, 1, nullptr},
                {"_get", EntityGet<kBlip>, 2, "xs"},
                {"_set", EntitySet<kBlip>, 3, "xs|n"},
                {"_cmp", EntityCompare<kBlip>, 2, "xx"},
                {"Method", BlipMethod, 1, "x"}};
    for (const Row& row : rows) {
        if (!withMethods) break;
        sq_pushstring(vm, row.name, -1);
        sq_newclosure(vm, row.fn, 0);
        sq_setparamscheck(vm, row.n, row.mask);
        // Takes the name and the closure off the stack, which leaves the class on top for the next
        // row.
        sq_newslot(vm, -3, SQFalse);
    }
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
}

}  // namespace

TEST(EntityClassConventions, SelfChecksMetamethodsAndReuse) {
    // The flags are globals, so the starting state is set in full: 0 and 3 exist, and 1 stays dead
    // for the null case.
    for (bool& live : g_live) live = false;
    g_live[0] = g_live[3] = true;
    g_colour[3] = 9;
    CSnippetVM vm;
    DeclareClass(vm.vm(), kBlip, true);
    DeclareClass(vm.vm(), kOther, false);
    // TakesBlip accepts any type by its mask, so that the refusal comes from FetchEntityArg and
    // not from the parameter check.
    const ScriptNativeDecl rows[] = {{"FindBlip", FindBlip, 1, "i"},
                                     {"FindOther", FindOther, 1, "i"},
                                     {"TakesBlip", TakesBlip, 1, "."},
                                     {"SetLive", SetLive, 2, "ib"}};
    RegisterNativeGroup(vm.vm(), ScriptNativeGroup{rows, 4});

    struct Case {
        const char* code;
        bool ok;
        const char* text;
    } cases[] = {
        {"return typeof FindBlip(3)", true, "Blip"},
        {"return FindBlip(3).ID", true, "3"},
        {"return FindBlip(3).Colour", true, "9"},
        {"local b = FindBlip(3); b.Colour = 4.7; return b.Colour", true, "4"},
        {"return FindBlip(3).Foo", false, "'Foo' is not a member of Blip"},
        {"FindBlip(3).Foo = 1", false, "'Foo' is not a member of Blip"},
        {"FindBlip(3).ID = 1", false, "'ID' is not a member of Blip"},  // read-only key
        {"FindBlip(3)[3] = 1", false, "wrong argument type, expected 'string' got '3'"},
        {"return FindBlip(1)", true, "null"},
        // Two instances of one entity are different objects that compare equal.
        {"local a = FindBlip(3), b = FindBlip(3); return (a == b) + \" \" + (a <=> b)", true, "false 0"},
        {"return FindBlip(3) <=> FindBlip(0)", true, "1"},
        {"return FindBlip(0) <=> FindBlip(3)", true, "-1"},
        {"return FindBlip(0) <=> FindOther(0)", false, "invalid instance type"},
        {"return FindBlip(3).Method()", true, "3"},
        {"return FindBlip(3).Method.call(FindOther(3))", false, "invalid instance type"},
        {"return Blip().Method()", false, "'self' is not an instance of Blip"},  // no native object
        {"return TakesBlip(FindBlip(0))", true, "0"},
        {"return TakesBlip(FindOther(0))", false, "invalid instance type"},
        {"return TakesBlip(5)", false, "invalid instance type"},
        {"return TakesBlip(Blip())", true, "false"},
        // The entity goes away while the script keeps its instance, then the ID is reused.
        {"local b = FindBlip(3); SetLive(3, false); return b.Method()", false, "'self' is not an instance of Blip"},
        {"local b = FindBlip(0); SetLive(0, false); return b.ID", false, "'self' is not an instance of Blip"},
        {"SetLive(0, true); local b = FindBlip(0); SetLive(0, false); return TakesBlip(b)", true, "false"},
        {"SetLive(3, true); local b = FindBlip(3); SetLive(3, false); SetLive(3, true); return b.Method()", true, "3"},
    };
    // The cases share one VM and the live flags, so their order matters: ID 3 stays dead after one
    // case until a later one revives it. The last case shows that a kept instance holds just the
    // ID and works again once that ID is reused.
    for (const Case& c : cases) {
        const bool ok = vm.Run(c.code);
        EXPECT_EQ(ok, c.ok) << c.code << " -> " << (ok ? vm.m_result : vm.m_error);
        EXPECT_EQ(ok ? vm.m_result : vm.m_error, c.text) << c.code;
        // The stack must be empty after failing snippets too, or leftovers would pile up from case
        // to case.
        EXPECT_EQ(sq_gettop(vm.vm()), 0) << c.code;
    }
}

TEST(EntityClassConventions, ReferencesRoundTrip) {
    // The pairs include ID 0 with owner -1 and with owner 0: neither may encode to null, which
    // stands for no entity, and the two must stay distinct.
    const EntityRef refs[] = {{0, -1}, {127, -1}, {4999, -1}, {63, 127}, {0, 0}, {2499, 5}};
    for (const EntityRef& ref : refs) {
        SQUserPointer up = EncodeEntityRef(ref);
        EXPECT_NE(up, nullptr);
        EntityRef back;
        ASSERT_TRUE(DecodeEntityRef(up, back));
        EXPECT_EQ(back.id, ref.id);
        EXPECT_EQ(back.owner, ref.owner);
    }
    EntityRef out;
    EXPECT_FALSE(DecodeEntityRef(nullptr, out));
}

// Remove of every entity class: the calling script's own entity only, found through its VM.
class EntityClassRemove : public ScriptTest {};

TEST_F(EntityClassRemove, OnlyTheCallingScriptsEntity) {
    CScript* creator = Load("creator.nut", "");
    CScript* other = Load("other.nut", "");
    ASSERT_TRUE(creator && other);
    const ScriptEntityRef object{SCRIPT_ENTITY_OBJECT, 3, -1};
    // Only the ownership record is entered; no object is created. The calls below are decided by
    // that record.
    ASSERT_TRUE(creator->Owned()->Add(OWNED_OBJECT, object));
    CSnippetVM notAScript;

    // Three refusals, each for one reason: another script's VM, a VM that belongs to no script,
    // and the right script with an ID it does not own.
    EXPECT_FALSE(RemoveIfCreatedByCaller(other->VM(), SCRIPT_ENTITY_OBJECT, EntityRef{3, -1}));
    EXPECT_FALSE(RemoveIfCreatedByCaller(notAScript.vm(), SCRIPT_ENTITY_OBJECT, EntityRef{3, -1}));
    EXPECT_FALSE(RemoveIfCreatedByCaller(creator->VM(), SCRIPT_ENTITY_OBJECT, EntityRef{4, -1}));
    EXPECT_TRUE(creator->Owned()->Contains(OWNED_OBJECT, object));
    EXPECT_TRUE(RemoveIfCreatedByCaller(creator->VM(), SCRIPT_ENTITY_OBJECT, EntityRef{3, -1}));
    EXPECT_FALSE(creator->Owned()->Contains(OWNED_OBJECT, object));
}
