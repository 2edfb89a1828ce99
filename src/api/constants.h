#pragma once
// The integer constants every script VM knows (MAX_PLAYERS, VEH_INFERNUS, ...), as data.
// The binding layer defines each one as a read-only name of the VM's root table.

#include <cstddef>

struct ScriptConstant {
    const char* name;
    int value;
};

// In declaration order; names are unique.
extern const ScriptConstant g_scriptConstants[];
extern const size_t g_scriptConstantCount;

// The constant of that exact name, or null.
const ScriptConstant* FindScriptConstant(const char* name);
