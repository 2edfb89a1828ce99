#pragma once
// The HashTable script class and the global FindHashTable. An instance names its table: it
// keeps the table's name (every method but Close finds the table again by that name, so after
// a Close and a new table of the same name it reaches the new one) and the table's ID (Close
// deletes only the table the instance was made for). The store is script/hash_table.h.
//
// Thread: the thread running the calling script.

#include "api/native_registry.h"
#include "script/binding.h"

extern const ScriptClassDecl g_hashTableClassDecl;
extern const ScriptNativeGroup g_hashTableNatives;
