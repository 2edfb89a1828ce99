/*
 * Provides the Checkpoint script class by fitting the checkpoint pool and its network messages to
 * the shared CMarkerClass template. CheckpointKind supplies the types, limits and functions the
 * template is given, and the resulting Checkpoint type does the creating, finding, counting,
 * resolving and removing. The natives here check argument counts and translate them for the
 * template; the functions at the end forward to it for the rest of the program.
 */
#include "api/checkpoint_class.h"

#include "api/marker_class.h"
#include "net/family_checkpoint.h"
#include "world/checkpoint_pool.h"

namespace {

// A set of compile-time names for the template, with no instance state. Most functions are thin
// forwards that give the checkpoint calls the common names.
struct CheckpointKind {
    using Pool = CCheckpointPool;
    static constexpr uint32_t SCRIPT_KIND = SCRIPT_ENTITY_CHECKPOINT;
    static constexpr OwnedKind OWNED = OWNED_CHECKPOINT;
    static constexpr size_t CAPACITY = MAX_CHECKPOINTS;
    // The single %s stands for the name of the member that was not found.
    static constexpr const char* NOT_MEMBER = "'%s' is not a member of Checkpoint";
    // A function rather than a constant, as g_checkpointClassInfo is defined further down and
    // itself needs members of the template built on this struct.
    static const EntityClassInfo& Info() { return g_checkpointClassInfo; }

    static Pool* Lookup(uint16_t id) { return LookupCheckpoint(id); }
    static Pool* LookupClient(uint8_t owner, uint16_t id) { return LookupClientCheckpoint(owner, id); }
    static Pool* Allocate() { return AllocateCheckpoint(); }
    static Pool* AllocateClient(uint8_t owner) { return AllocateClientCheckpoint(owner); }
    static void Delete(Pool* c) { DeleteCheckpoint(c); }
    static void DeleteClient(Pool* c) { DeleteClientCheckpoint(c); }
    static size_t WorldCount() { return CheckpointTable.Count(); }
    // The alpha is always 255, whatever the script put into the Colour's alpha.
    static void StoreColour(Pool& c, int32_t r, int32_t g, int32_t b) {
        c.m_red = r;
        c.m_green = g;
        c.m_blue = b;
        c.m_alpha = 255;
    }

    static void SendCreate(Pool* c) { SendCheckpointCreate(c); }
    static void SendRemove(Pool* c) { SendCheckpointRemove(c); }
    static void SendPos(const Pool* c) { SendCheckpointPos(c); }
    static void SendRadius(const Pool* c) { SendCheckpointRadius(c); }
    static void SendType(const Pool* c) { SendCheckpointType(c); }
    static void SendColour(const Pool* c) { SendCheckpointColour(c); }
    static void SendVirtualWorld(const Pool* c) { SendCheckpointVirtualWorld(c); }
};

using Checkpoint = CMarkerClass<CheckpointKind>;

// The null row ends the list, which is handed over without a length.
const ScriptMethodDecl kCheckpointMethods[] = {
    {"_typeof", EntityTypeOf<g_checkpointClassInfo>, 1, nullptr},
    {"_set", EntitySet<g_checkpointClassInfo>, 3, "xs|n"},
    {"_get", EntityGet<g_checkpointClassInfo>, 2, "xs"},
    {"_cmp", EntityCompare<g_checkpointClassInfo>, 2, "xx"},
    {"Remove", Checkpoint::Remove, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// Records the error and returns 1, the number of values pushed, so the script receives null
// instead of an exception.
SQInteger NullAfterArgCountError(HSQUIRRELVM vm, const char* native) {
    RecordArgCountError(vm, native);
    sq_pushnull(vm);
    return 1;
}

// CreateCheckpoint(pos, radius[, Colour | r, g, b])
SQInteger NativeCreateCheckpoint(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 2 && args != 3 && args != 5) return NullAfterArgCountError(vm, "CreateCheckpoint");
    // Passes the number of colour arguments after pos and radius: 2, 3 or 5 arguments become 0 (no
    // colour), 1 (a Colour) or 3 (r, g, b). Four would leave two, which fits no form.
    return Checkpoint::Create(vm, static_cast<int>(args - 2), false);
}

// CreateClientCheckpoint(pos, radius[, Colour | r, g, b], player)
SQInteger NativeCreateClientCheckpoint(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 3 && args != 4 && args != 6) return NullAfterArgCountError(vm, "CreateClientCheckpoint");
    // Subtracts one more for the player, who comes last: 6 arguments still mean 3 colour numbers.
    // The final `true` asks for a client checkpoint.
    return Checkpoint::Create(vm, static_cast<int>(args - 3), true);
}

// FindCheckpoint(id[, player])
SQInteger NativeFindCheckpoint(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 1 && args != 2) return NullAfterArgCountError(vm, "FindCheckpoint");
    // The count tells the template whether a player argument follows the ID.
    return Checkpoint::Find(vm, args);
}

const ScriptNativeDecl kCheckpointNatives[] = {
    {"CreateCheckpoint", NativeCreateCheckpoint, 0, nullptr},
    {"CreateClientCheckpoint", NativeCreateClientCheckpoint, 0, nullptr},
    {"FindCheckpoint", NativeFindCheckpoint, 0, nullptr},
    {"GetCheckpointCount", Checkpoint::Count, 0, nullptr},
};

}  // namespace

// Defined ahead of g_checkpointClassInfo, which takes its class tag from this object.
const ScriptClassDecl g_checkpointClassDecl = {"Checkpoint", nullptr, kCheckpointMethods};
const EntityClassInfo g_checkpointClassInfo = {"Checkpoint", ScriptClassTag(g_checkpointClassDecl), Checkpoint::Exists,
                                               Checkpoint::PROPERTIES, Checkpoint::PROPERTY_COUNT};
const ScriptNativeGroup g_checkpointNatives = {kCheckpointNatives,
                                               sizeof(kCheckpointNatives) / sizeof(kCheckpointNatives[0])};

CCheckpointPool* ResolveCheckpoint(const ScriptEntityRef& ref) {
    return Checkpoint::Resolve(ref);
}

// Same lookup as ResolveCheckpoint, returned as the IRefCounter base; a null result stays null
// through the conversion.
IRefCounter* LookupCheckpointObject(const ScriptEntityRef& ref) {
    return Checkpoint::Resolve(ref);
}

bool PushCheckpointInstance(HSQUIRRELVM vm, const CCheckpointPool& checkpoint) {
    return Checkpoint::PushInstance(vm, checkpoint);
}

// Installs the template's ownership hooks for checkpoints.
void InstallCheckpointClass() {
    Checkpoint::InstallHooks();
}
