#pragma once
// Modules loaded by a script (see script/module_abi.h for what a module provides). Each script
// has one list; a module is pulsed every tick while its script is loaded and unloaded after the
// script's VM was closed.
//
// Thread: the thread that runs scripts (main during start-up, game loop afterwards).

#include <squirrel.h>

#include <cstddef>
#include <string>
#include <vector>

#include "script/module_abi.h"

struct CScriptModule {
    std::string path;  // "Modules/<name>.dll"
    void* library = nullptr;
    ModuleCallbackFn callback = nullptr;
    ModulePulseFn pulse = nullptr;
};

class CScriptModuleList {
public:
    CScriptModuleList();
    ~CScriptModuleList();
    CScriptModuleList(const CScriptModuleList&) = delete;
    CScriptModuleList& operator=(const CScriptModuleList&) = delete;

    // Loads "Modules/<name>.dll" into vm's script. False, nothing opened, for a name that is
    // empty, leaves "Modules/" or makes a path over 255 characters; false when the library or
    // one of SQLoad, SQCallback, SQPulse is missing (nothing listed); false when SQLoad did not
    // answer 0 (the module stays listed and is pulsed).
    bool Load(HSQUIRRELVM vm, const char* name);
    // Calls each module's pulse in load order.
    void PulseAll();
    // SQUnload of each module; a library is released only when that answered 0.
    void UnloadAll();
    size_t Count() const { return m_modules.size(); }

private:
    std::vector<CScriptModule> m_modules;
};

// The process-wide table handed to every module (built on first use, never freed).
const ModuleSquirrelApi& GetModuleSquirrelApi();
// The class tags handed to every module; the script API fills them before scripts load.
ModuleClassTags& MutableModuleClassTags();
