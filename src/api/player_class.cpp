#include "api/player_class.h"

#include "world/player_pool.h"

namespace {

bool PlayerExists(const EntityRef& ref) {
    return ref.owner < 0 && LookupPlayer(ref.id) != nullptr;
}

// The player's keys, compared in this order by _get and _set.
const EntityProperty kPlayerProperties[] = {
    {"ID",
     [](HSQUIRRELVM vm, const EntityRef& ref) -> SQInteger {
         sq_pushinteger(vm, ref.id);
         return 1;
     },
     nullptr},
};

// Methods of the class (self first, "x"), after the metamethods.
const ScriptMethodDecl kPlayerMethods[] = {
    {"_typeof", EntityTypeOf<g_playerClassInfo>, 1, nullptr},
    {"_get", EntityGet<g_playerClassInfo>, 2, "xs"},
    {"_set", EntitySet<g_playerClassInfo>, 3, "xs|n"},
    {"_cmp", EntityCompare<g_playerClassInfo>, 2, "xx"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

const ScriptClassDecl g_playerClassDecl = {"Player", nullptr, kPlayerMethods};
const EntityClassInfo g_playerClassInfo = {"Player", ScriptClassTag(g_playerClassDecl), PlayerExists, kPlayerProperties,
                                           sizeof(kPlayerProperties) / sizeof(kPlayerProperties[0])};

CPlayerPool* GetSelfPlayer(HSQUIRRELVM vm, SQInteger& error) {
    EntityRef ref;
    if (!FetchSelf(vm, g_playerClassInfo, ref, error)) return nullptr;
    return LookupPlayer(ref.id);
}

CPlayerPool* GetPlayerArg(HSQUIRRELVM vm, SQInteger index, bool& wrongClass) {
    EntityRef ref;
    const int got = FetchEntityArg(vm, index, g_playerClassInfo, ref);
    wrongClass = got < 0;
    return got > 0 ? LookupPlayer(ref.id) : nullptr;
}

bool PushPlayerInstance(HSQUIRRELVM vm, uint32_t playerId) {
    EntityRef ref;
    ref.id = playerId;
    return PushEntityInstance(vm, g_playerClassInfo, ref);
}
