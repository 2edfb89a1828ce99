#pragma once
// Registration of the global natives and constants in a script VM.
//
// Each native group (one file under api/) keeps a static table of rows; adding a native is
// adding a row, adding a group is adding a file and one line to the group list.

#include <squirrel.h>

#include <cstddef>

struct ScriptNativeDecl {
    const char* name;      // root-table key and the closure's name
    SQFUNCTION function;   // 1: result pushed; 0: null; negative: fails with the last error
    int scriptArgs;        // script arguments, `this` not counted; 0: no check, the native counts them itself
    const char* typeMask;  // one letter (or "a|b" group) per script argument; "" for none
};

struct ScriptNativeGroup {
    const ScriptNativeDecl* rows;
    size_t count;
};

// Stores one native in the root table. A positive scriptArgs sets the VM's parameter check to
// scriptArgs + 1 with the mask "t" + typeMask (the root table is `this` of a global call).
// Returns false, with the reason as the VM's last error, when the slot cannot be stored.
bool RegisterGlobalNative(HSQUIRRELVM vm, SQFUNCTION function, const char* name, int scriptArgs, const char* typeMask);
void RegisterNativeGroup(HSQUIRRELVM vm, const ScriptNativeGroup& group);

// Every global native of every group in order, then RegisterScriptConstants.
// Called once by the VM's construction, before the script's file is compiled.
void RegisterScriptNatives(HSQUIRRELVM vm);

// The value classes, the script classes and the integer constants.
void RegisterScriptConstants(HSQUIRRELVM vm);
