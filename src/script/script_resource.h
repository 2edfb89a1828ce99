#pragma once
// Script folders under "Scripts/": each has a "Script.xml" manifest naming its server scripts,
// client scripts, sounds (in the shared "Sounds/") and sprites (in its "Sprites/"). Loading a
// folder creates its scripts in manifest order, each sent "onScriptLoad" before the next is
// created; the client files are filed as records in the tables of world/client_files.h, and the
// folder keeps handles to those it added so that its unload frees exactly them.
//
// Thread: main during start-up, game loop afterwards.  Lock: none; never while another thread
// delivers an event.

#include <cstdint>
#include <string>
#include <vector>

#include "world/entity_table.h"

class CScript;

constexpr int MAX_SCRIPT_RESOURCES = 250;

struct CScriptResource {
    uint8_t id = 0;
    std::string name;                          // the folder name, at most 255 characters
    std::vector<CScript*> scripts;             // server scripts in manifest order
    std::vector<CEntityHandle> clientScripts;  // client scripts that exist on disk
    std::vector<CEntityHandle> sounds;         // sounds this folder added
    std::vector<CEntityHandle> sprites;        // sprites this folder added
    bool complete = true;                      // false when a listed file was missing or broken
    bool loading = false;                      // its manifest's scripts are being created
    bool unloadPending = false;                // to be unloaded once none of its scripts runs
};

// A folder name that stays inside "Scripts/" (see IsContainedName), not empty, at most 255.
bool IsValidScriptFolderName(const char* name);

// A new empty record in the first free slot; null when all are taken.
CScriptResource* CreateScriptResource(const char* name);
// Reads the manifest and creates the folder's contents; false (nothing created, the reason
// printed) when "Script.xml" is missing or does not parse. A listed file that is missing or a
// script that fails to compile or run is reported and clears `complete`; the rest still loads.
bool LoadScriptResource(CScriptResource* resource);
// Create and load; the record is deleted again when the load fails.
CScriptResource* LoadScriptFolder(const char* name);
CScriptResource* FindScriptResource(const char* name);
// Unloads the folder's scripts and releases its files.
void DeleteScriptResource(CScriptResource* resource);
int ScriptResourceCount();
// A folder that is being loaded or one of whose scripts has an open call: unloading it now
// would close a VM that is still running.
bool IsScriptResourceBusy(const CScriptResource* resource);
// Unloads the folder now, or marks it to be unloaded by RunPendingScriptUnloads once it is not
// busy. True when it was unloaded at once.
bool UnloadScriptResourceWhenIdle(CScriptResource* resource);
CScriptResource* ScriptResourceAt(int slot);
