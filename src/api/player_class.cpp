#include "api/player_class.h"

#include "world/player_pool.h"

namespace {

bool PlayerExists(const EntityRef& ref) {
    return ref.owner < 0 && LookupPlayer(ref.id) != nullptr;
}

const ScriptMethodDecl kPlayerMethods[] = {
    {"_typeof", EntityTypeOf<g_playerClassInfo>, 1, nullptr},
    {"_get", EntityGet<g_playerClassInfo>, 2, "xs"},
    {"_set", EntitySet<g_playerClassInfo>, 3, "xs|n"},
    {"_cmp", EntityCompare<g_playerClassInfo>, 2, "xx"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

const ScriptClassDecl g_playerClassDecl = {"Player", nullptr, kPlayerMethods};
// The player's keys are added here as rows with the Player class's natives.
const EntityClassInfo g_playerClassInfo = {"Player", ScriptClassTag(g_playerClassDecl), PlayerExists, nullptr, 0};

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
