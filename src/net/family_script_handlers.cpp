#include "net/family_script_handlers.h"

#include <squirrel.h>

#include <string>

#include "net/dispatch.h"
#include "net/family_script.h"
#include "script/remote_funcs.h"
#include "script/script.h"
#include "script/script_entity.h"
#include "world/player_pool.h"

void ReadClientCallHead(CBitReader& r, SClientCallHead& out) {
    out = SClientCallHead{};
    out.named = r.ReadBit();
    if (!out.named) return;
    r.ReadString(out.script, sizeof out.script);
    if (!out.script[0]) return;
    r.ReadString(out.function, sizeof out.function);
    out.argCount = r.ReadCompactUInt();
}

namespace {

void PushEntityArg(CScript& s, uint32_t kind, uint32_t id) {
    s.PushEntity(ScriptEntityRef{kind, id, -1});
}

// One argument by its tag. Tags above the vector carry nothing and push nothing.
void PushCallArg(CScript& s, CBitReader& r) {
    switch (r.ReadC8()) {
        case CALL_ARG_NULL:
            s.PushNull();
            break;
        case CALL_ARG_INTEGER:
            s.PushInteger(r.ReadInt32());
            break;
        case CALL_ARG_FLOAT:
            s.PushFloat(r.ReadFloat());
            break;
        case CALL_ARG_STRING: {
            char text[128];
            r.ReadString(text, sizeof text);
            s.PushString(text);  // empty arrives as null
            break;
        }
        case CALL_ARG_BOOL:
            s.PushBool(r.ReadBit());
            break;
        case CALL_ARG_PLAYER:
            PushEntityArg(s, SCRIPT_ENTITY_PLAYER, r.ReadC8());
            break;
        case CALL_ARG_VEHICLE:
            PushEntityArg(s, SCRIPT_ENTITY_VEHICLE, r.ReadCompactId());
            break;
        case CALL_ARG_OBJECT:
            PushEntityArg(s, SCRIPT_ENTITY_OBJECT, r.ReadCompactId());
            break;
        case CALL_ARG_PICKUP:
            PushEntityArg(s, SCRIPT_ENTITY_PICKUP, r.ReadCompactId());
            break;
        case CALL_ARG_CHECKPOINT:
            PushEntityArg(s, SCRIPT_ENTITY_CHECKPOINT, r.ReadCompactId());
            break;
        case CALL_ARG_SPHERE:
            PushEntityArg(s, SCRIPT_ENTITY_SPHERE, r.ReadCompactId());
            break;
        case CALL_ARG_VECTOR: {
            float x, y, z;
            r.ReadVector(x, y, z);
            s.PushVector(x, y, z);
            break;
        }
        default:
            break;
    }
}

// 0. The row lets only joined players call. The script is named by its path after "Scripts/",
// compared whole; the function must be in the script's set of client-callable functions. The
// call runs without the script lock, like every call made from the game loop's handlers.
void HandleClientScriptCall(CPlayerPool&, CBitReader& r) {
    SClientCallHead head;
    ReadClientCallHead(r, head);
    if (!head.named || !head.script[0] || !head.function[0]) return;
    const std::string path = std::string("Scripts/") + head.script;
    CScript* script = FindScriptByPath(path.c_str());
    if (!script || !script->VM()) return;
    CRemoteFuncSet* funcs = script->RemoteFuncs();
    if (!funcs || !funcs->Contains(head.function)) return;
    if (head.argCount > MAX_CLIENT_CALL_ARGS) return;
    // Room for the function, its environment and every argument before anything is pushed.
    sq_reservestack(script->VM(), static_cast<SQInteger>(head.argCount) + 4);
    CScopedScriptCall call(script, head.function);
    if (!call.IsOpen()) return;
    for (uint32_t i = 0; i < head.argCount; ++i) PushCallArg(*script, r);
    call.EndResult();
}

const CHandlerRow SCRIPT_MESSAGE_ROWS[] = {
    HANDLER_ROW(0, ConnState::Joined, HandleClientScriptCall),
};

}  // namespace

void RegisterScriptMessageHandlers() {
    RegisterFamilyHandlers(ID_SCRIPT_MESSAGE, SCRIPT_MESSAGE_ROWS,
                           sizeof SCRIPT_MESSAGE_ROWS / sizeof SCRIPT_MESSAGE_ROWS[0]);
}
