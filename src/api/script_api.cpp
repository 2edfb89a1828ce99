#include "api/script_api.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "api/blip_class.h"
#include "api/camera_natives.h"
#include "api/chat_natives.h"
#include "api/checkpoint_class.h"
#include "api/client_call_natives.h"
#include "api/constants.h"
#include "api/entity_class.h"
#include "api/hashtable_class.h"
#include "api/native_registry.h"
#include "api/object_class.h"
#include "api/object_natives.h"
#include "api/pickup_class.h"
#include "api/pickup_natives.h"
#include "api/player_class.h"
#include "api/player_natives.h"
#include "api/script_natives.h"
#include "api/scriptdata_natives.h"
#include "api/settings_natives.h"
#include "api/socket_class.h"
#include "api/sound_class.h"
#include "api/sound_natives.h"
#include "api/spawnclass_class.h"
#include "api/spawnclass_natives.h"
#include "api/sphere_class.h"
#include "api/timer_class.h"
#include "api/utility_natives.h"
#include "api/value_classes.h"
#include "api/vector_class.h"
#include "api/vehicle_class.h"
#include "api/vehicle_natives.h"
#include "api/world_natives.h"
#include "api/xml_classes.h"
#include "script/binding.h"
#include "script/hash_table.h"
#include "script/modules.h"
#include "script/script.h"
#include "script/script_entity.h"
#include "script/sockets.h"
#include "script/timers.h"
#include "world/object_pool.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"

namespace {

// The native groups in registration order: a group (one file under api/) is one entry here.
// A group whose subsystem is not built yet has no entry.
const ScriptNativeGroup* const kNativeGroups[] = {
    // clang-format off
    &g_settingsNatives,
    &g_messageNatives,
    &g_playerNatives,
    &g_vehicleNatives,
    &g_worldNatives,
    &g_cameraNatives,
    &g_utilityNatives,
    &g_timerNatives,
    &g_scriptDataNatives,
    &g_clientCallNatives,
    &g_spawnClassNatives,
    &g_objectNatives,
    &g_pickupNatives,
    &g_checkpointNatives,
    &g_sphereNatives,
    &g_blipNatives,
    &g_soundNatives,
    &g_scriptNatives,
    &g_hashTableNatives,
    &g_socketNatives,
    // clang-format on
};

// The script classes in declaration order (after the value classes): one line per class.
// Classes whose subsystem is not built yet are not declared.
const ScriptClassDecl* const kScriptClasses[] = {
    // clang-format off
    &g_vectorClassDecl,
    &g_playerClassDecl,
    &g_vehicleClassDecl,
    &g_timerClassDecl,
    &g_spawnClassDecl,
    &g_objectClassDecl,
    &g_pickupClassDecl,
    &g_checkpointClassDecl,
    &g_sphereClassDecl,
    &g_blipClassDecl,
    &g_soundClassDecl,
    &g_hashTableClassDecl,
    &g_xmlDocumentClassDecl,
    &g_xmlElementClassDecl,
    &g_socketClassDecl,
    // clang-format on
};

// The entity kinds that events and calls can pass, one row per kind: how to find the
// reference-counted object behind a reference, and the script class of its instances. A plain
// record that is never freed while a script is loaded (a spawn class) has no lookup: its pin
// only checks that the slot is occupied (the class's exists) and takes no count.
struct EntityKindRow {
    uint32_t kind;  // ScriptEntityKind
    IRefCounter* (*lookup)(const ScriptEntityRef& ref);
    const EntityClassInfo* info;
};

IRefCounter* LookupPlayerObject(const ScriptEntityRef& ref) {
    return ref.owner < 0 ? LookupPlayer(ref.id) : nullptr;
}

IRefCounter* LookupVehicleObject(const ScriptEntityRef& ref) {
    return ref.owner < 0 ? LookupVehicle(ref.id) : nullptr;
}

IRefCounter* LookupObjectEntity(const ScriptEntityRef& ref) {
    return ref.owner < 0 ? LookupObject(ref.id) : nullptr;
}

IRefCounter* LookupPickupObject(const ScriptEntityRef& ref) {
    return ref.owner < 0 ? LookupPickup(ref.id) : nullptr;
}

const EntityKindRow kEntityKinds[] = {
    {SCRIPT_ENTITY_PLAYER, LookupPlayerObject, &g_playerClassInfo},
    {SCRIPT_ENTITY_VEHICLE, LookupVehicleObject, &g_vehicleClassInfo},
    {SCRIPT_ENTITY_SPAWNCLASS, nullptr, &g_spawnClassInfo},
    {SCRIPT_ENTITY_OBJECT, LookupObjectEntity, &g_objectClassInfo},
    {SCRIPT_ENTITY_PICKUP, LookupPickupObject, &g_pickupClassInfo},
    {SCRIPT_ENTITY_CHECKPOINT, LookupCheckpointObject, &g_checkpointClassInfo},
    {SCRIPT_ENTITY_SPHERE, LookupSphereObject, &g_sphereClassInfo},
};

const EntityKindRow* FindKind(uint32_t kind) {
    for (const EntityKindRow& row : kEntityKinds)
        if (row.kind == kind) return &row;
    return nullptr;
}

// Entity arguments of events and calls. A pin holds a reference on the entity object, so a
// handler that removes the entity leaves its memory valid until the call ends; the script
// instance itself only names the entity by ID.
class CScriptEntityHooks : public IScriptEntityHooks {
public:
    bool Pin(const ScriptEntityRef& ref) override {
        // A socket is a plain record of its own table: the call only checks that it is there.
        if (ref.kind == SCRIPT_ENTITY_SOCKET) return GetScriptSocket(ref.id) != nullptr;
        const EntityKindRow* row = FindKind(ref.kind);
        if (row && !row->lookup) return row->info->exists(EntityRef{ref.id, ref.owner});
        IRefCounter* entity = row ? row->lookup(ref) : nullptr;
        if (!entity) return false;
        entity->AddRef();
        m_pins.emplace_back(ref, entity);
        return true;
    }

    void Unpin(const ScriptEntityRef& ref) override {
        // The latest pin of this reference: pins and unpins nest with the calls. A plain
        // record's pin was never stored, so nothing is found for it.
        for (auto it = m_pins.rbegin(); it != m_pins.rend(); ++it) {
            if (it->first == ref) {
                IRefCounter* entity = it->second;
                m_pins.erase(std::next(it).base());
                entity->Release();
                return;
            }
        }
    }

    bool PushInstance(HSQUIRRELVM vm, const ScriptEntityRef& ref) override {
        if (ref.kind == SCRIPT_ENTITY_SOCKET) return PushSocketInstance(vm, ref.id);
        const EntityKindRow* row = FindKind(ref.kind);
        if (!row) return false;
        EntityRef entity;
        entity.id = ref.id;
        entity.owner = ref.owner;
        return NewNativeInstance(vm, row->info->name, EncodeEntityRef(entity), nullptr);
    }

private:
    // Thread: the thread running scripts.
    std::vector<std::pair<ScriptEntityRef, IRefCounter*>> m_pins;
};

CScriptEntityHooks g_entityHooks;

}  // namespace

void RegisterScriptNatives(HSQUIRRELVM vm) {
    for (const ScriptNativeGroup* group : kNativeGroups) RegisterNativeGroup(vm, *group);
    RegisterScriptConstants(vm);
}

void RegisterScriptConstants(HSQUIRRELVM vm) {
    RegisterValueClasses(vm);
    for (const ScriptClassDecl* decl : kScriptClasses) RegisterClassDecl(vm, *decl);
    // The integer constants are served to every VM by the root table's delegate from the
    // process-wide registry that InstallScriptApi fills.
}

void InstallScriptApi() {
    for (size_t i = 0; i < g_scriptConstantCount; ++i)
        DefineScriptConstant(g_scriptConstants[i].value, g_scriptConstants[i].name);
    SetScriptNativesRegistrar(RegisterScriptNatives);
    SetScriptEntityHooks(&g_entityHooks);
    InstallVehicleOwnedHooks();
    InstallObjectOwnership();
    InstallPickupOwnedHooks();
    // A call result that is an instance of an entity class is recognised as that entity.
    for (const EntityKindRow& row : kEntityKinds)
        SetScriptResultClass(static_cast<ScriptArgType>(row.kind), row.info->typeTag);
    // Modules recognise the server's instances by these tags; classes not offered stay null.
    ModuleClassTags& tags = MutableModuleClassTags();
    tags.player = ScriptClassTag(g_playerClassDecl);
    tags.vehicle = ScriptClassTag(g_vehicleClassDecl);
    tags.object = ScriptClassTag(g_objectClassDecl);
    tags.pickup = ScriptClassTag(g_pickupClassDecl);
    tags.checkpoint = ScriptClassTag(g_checkpointClassDecl);
    tags.sphere = ScriptClassTag(g_sphereClassDecl);
    tags.blip = ScriptClassTag(g_blipClassDecl);
    tags.spawnClass = ScriptClassTag(g_spawnClassDecl);
    tags.sound = ScriptClassTag(g_soundClassDecl);
    tags.vector = ScriptClassTag(g_vectorClassDecl);
    InstallScriptTimers();
    InstallCheckpointClass();
    InstallSphereClass();
    InstallBlipClass();
    InstallSoundClass();
    SetScriptResultClass(SCRIPT_ARG_TIMER, TimerTypeTag());
    InstallScriptSockets();
    SetScriptResultClass(SCRIPT_ARG_SOCKET, SocketTypeTag());
    InstallHashTableOwnership();
}
