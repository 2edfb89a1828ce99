#pragma once
// One script file in a VM of its own, the call frames through which native code calls it, and
// the list of scripts in load order.
//
// Thread: main during start-up, game loop afterwards.  Lock: none of its own; events hold the
// script lock (script/events.h), other calls rely on the game loop running them alone.

#include <squirrel.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "script/binding.h"
#include "script/owned_entities.h"
#include "script/script_entity.h"

class CScriptOwnedEntities;
class CRemoteFuncSet;
class CScriptModuleList;

// One open call: the stack height to restore and the entities the pushes pinned.
struct CScriptCallFrame {
    SQInteger savedTop = 0;
    SQInteger argCount = 0;
    std::vector<ScriptEntityRef> pinned;
};

// The typed result of EndCallResult.
struct CScriptVariant {
    uint32_t type = SCRIPT_ARG_NULL;
    union {
        int32_t i;
        float f;
        bool b;
        void* p;
        char s[256];
    } value;
    int64_t integer = 0;  // an integer result whole (value.i keeps its low 32 bits)
    CScriptVariant() { value.s[0] = 0; }
};

class CScript {
public:
    // Opens the VM, registers the natives, runs the file, then the standard libraries.
    explicit CScript(const char* path);
    ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    const char* Path() const { return m_path; }
    HSQUIRRELVM VM() const { return m_vm; }
    SquirrelObject GetVMObject() const { return SquirrelObject::FromVM(m_vm); }
    CScriptOwnedEntities* Owned() const { return m_owned.get(); }
    // True when the file compiled and its top-level code ran without an error.
    bool FileRan() const { return m_fileRan; }
    // The functions clients may call; null once the script is unloaded.
    CRemoteFuncSet* RemoteFuncs() const { return m_remoteFuncs.get(); }
    // The modules it loaded; null once the script is unloaded.
    CScriptModuleList* Modules() const { return m_modules.get(); }

    // "onScriptUnload", then the VM is closed and everything the script owns is destroyed.
    void Unload();

    // Opens a frame for the root-table function of that name. Null (and the pushes and the end
    // then do nothing) when the script has no VM or no such slot.
    CScriptCallFrame* BeginCall(const char* name);
    // Each pushes one parameter onto the current frame; nothing without one.
    void PushString(const char* text);  // an empty string arrives as null
    void PushInteger(int32_t value);
    // The VM's whole integer (64 bits), for calls between scripts.
    void PushWholeInteger(SQInteger value);
    void PushFloat(float value);
    void PushBool(bool value);
    void PushUserPointer(void* value);
    void PushNull();
    // The entity's instance; it stays pinned until the call ends. A missing entity is null.
    void PushEntity(const ScriptEntityRef& ref);
    // The same for an entity the caller already holds pinned for longer than this call (an
    // event's delivery), so it is passed even when its table let go of it meanwhile.
    void PushPinnedEntity(const ScriptEntityRef& ref);
    // A Vector instance owning a copy of the three floats.
    void PushVector(float x, float y, float z);
    // Calls without a result. Always true.
    bool EndCall();
    // False only when the function returned the integer 0; a failed call gives true.
    bool EndCallBool();
    CScriptVariant EndCallResult();

    size_t OpenFrames() const { return m_frames.size(); }

private:
    enum class ResultMode { None, Bool, Variant };
    // Calls the current frame's function, converts the result, restores the stack, unpins and
    // drops the frame, and makes the previous frame current.
    void FinishCall(ResultMode mode, bool* cancelled, CScriptVariant* result);
    void ConvertResult(CScriptVariant& out);
    void PushEntityInstance(const ScriptEntityRef& ref, bool pin);

    char m_path[128];
    HSQUIRRELVM m_vm = nullptr;
    SquirrelObject m_vmHandle;
    bool m_fileRan = false;
    std::unique_ptr<CScriptOwnedEntities> m_owned;
    std::unique_ptr<CRemoteFuncSet> m_remoteFuncs;
    std::unique_ptr<CScriptModuleList> m_modules;
    std::vector<std::unique_ptr<CScriptCallFrame>> m_frames;
    CScriptCallFrame* m_currentFrame = nullptr;
};

// Calls a script function and always ends the call, also on an early return. A call whose
// function is missing is ended as well, which makes an enclosing frame current again.
class CScopedScriptCall {
public:
    CScopedScriptCall(CScript* script, const char* name)
        : m_script(script), m_open(script && script->BeginCall(name) != nullptr) {}
    ~CScopedScriptCall() {
        if (m_script && !m_ended) m_script->EndCall();
    }
    bool IsOpen() const { return m_open; }
    CScript* operator->() const { return m_script; }
    bool EndBool() {
        if (!m_script || m_ended) return true;
        m_ended = true;
        return m_script->EndCallBool();
    }
    CScriptVariant EndResult() {
        if (!m_script || m_ended) return CScriptVariant();
        m_ended = true;
        return m_script->EndCallResult();
    }
    CScopedScriptCall(const CScopedScriptCall&) = delete;
    CScopedScriptCall& operator=(const CScopedScriptCall&) = delete;

private:
    CScript* m_script;
    bool m_open;
    bool m_ended = false;
};

// ---------------------------------------------------------------------------------------------
// The scripts in load order. Entries removed while a walk is running become null and are
// compacted once no walk is left, so a handler that unloads a script never invalidates the walk.
class CScriptList {
public:
    void Append(CScript* script);
    void Remove(CScript* script);
    size_t Size() const { return m_scripts.size(); }
    // May be null for an entry removed during a walk.
    CScript* At(size_t index) const { return index < m_scripts.size() ? m_scripts[index] : nullptr; }
    void BeginWalk() { ++m_walks; }
    void EndWalk();

private:
    std::vector<CScript*> m_scripts;
    int m_walks = 0;
    bool m_holes = false;
};

CScriptList& ScriptList();

// Marks a walk over ScriptList for a scope.
class CScriptListWalk {
public:
    CScriptListWalk() { ScriptList().BeginWalk(); }
    ~CScriptListWalk() { ScriptList().EndWalk(); }
    CScriptListWalk(const CScriptListWalk&) = delete;
    CScriptListWalk& operator=(const CScriptListWalk&) = delete;
};

// The script lock, the one lock of the script host: whole event deliveries, the module pulse
// and the purge of a leaving player's client entities. Taken after the world lock and before
// the peer guard (server/locks.h).
extern std::recursive_mutex g_scriptLock;
std::recursive_mutex& ScriptLock();  // g_scriptLock

// The script whose record lists the entity, or null (content entities, unknown entities).
CScript* FindOwnerScript(OwnedKind kind, const ScriptEntityRef& ref);
// Removes the entity from whichever script lists it. False when none does.
bool RemoveOwnedEntityAnywhere(OwnedKind kind, const ScriptEntityRef& ref);
// Destroys that player's client checkpoints, spheres and blips in every loaded script.
// Lock: takes the script lock.
void RemovePlayerClientEntities(int32_t playerId);

// Constructs the script and appends it to ScriptList.
CScript* CreateScript(const char* path);
// Unlinks, unloads and frees.
void DeleteScript(CScript* script);
CScript* FindScriptByVM(HSQUIRRELVM vm);
CScript* FindScriptByPath(const char* path);

// ---------------------------------------------------------------------------------------------
// Hooks that the script API installs.

// Registers the natives, value classes, script classes and constants in a new VM, before the
// script's file runs. Without one the VM has only the base library and the root delegate.
using ScriptNativesRegistrar = void (*)(HSQUIRRELVM vm);
void SetScriptNativesRegistrar(ScriptNativesRegistrar registrar);

// The class that a call result instance is recognised by (Player, Vehicle, Socket, Timer, in
// the order they are tested); the result's value is the instance's user pointer.
void SetScriptResultClass(ScriptArgType type, SQUserPointer typeTag);

// The VMs' print and error functions.
void ScriptPrint(HSQUIRRELVM vm, const SQChar* format, ...);
void ScriptErrorPrint(HSQUIRRELVM vm, const SQChar* format, ...);
