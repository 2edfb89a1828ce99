/*
 * Puts native functions into a VM's root table, one at a time or from a group's rows in order. A
 * row that fails does not stop the rows after it.
 */
#include "api/native_registry.h"

#include <cstdio>
#include <cstring>

bool RegisterGlobalNative(HSQUIRRELVM vm, SQFUNCTION function, const char* name, int scriptArgs, const char* typeMask) {
    if (!name) {
        sq_throwerror(vm, "null is not a valid key");
        return false;
    }
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    sq_newclosure(vm, function, 0);
    if (scriptArgs > 0) {
        // The built mask is at most 31 characters; the tables hold far shorter ones.
        char mask[32];
        // Two arguments with the mask "sn" give "tsn" and a required count of 3.
        std::snprintf(mask, sizeof(mask), "t%s", typeMask ? typeMask : "");
        sq_setparamscheck(vm, scriptArgs + 1, mask);
    }
    sq_setnativeclosurename(vm, -1, name);
    const bool stored = SQ_SUCCEEDED(sq_newslot(vm, -3, SQFalse));
    // Removes the root table, plus the name and closure if sq_newslot left them.
    sq_settop(vm, top);
    return stored;
}

void RegisterNativeGroup(HSQUIRRELVM vm, const ScriptNativeGroup& group) {
    for (size_t i = 0; i < group.count; ++i) {
        const ScriptNativeDecl& row = group.rows[i];
        RegisterGlobalNative(vm, row.function, row.name, row.scriptArgs, row.typeMask);
    }
}
