#include "script/script.h"

#include <sqstdaux.h>
#include <sqstdio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/containers.h"
#include "core/log.h"
#include "platform/console.h"
#include "script/event_names.h"
#include "script/host_api.h"
#include "script/modules.h"
#include "script/owned_entities.h"
#include "script/remote_funcs.h"
#include "script/stdlib_ext.h"

namespace {

IScriptEntityHooks* g_entityHooks = nullptr;
ScriptNativesRegistrar g_registrar = nullptr;

// The class tag of each kind whose row marks its instances as recognised call results, by
// kind; tags are filled by the script API.
SQUserPointer g_resultTags[ENTITY_KIND_COUNT] = {};

SQInteger ReleaseVectorCopy(SQUserPointer p, SQInteger) {
    delete[] static_cast<float*>(p);
    return 1;
}

// Control characters become '?', line ends stay, so the error report keeps its layout but
// cannot drive the terminal.
std::string SanitizeKeepingLines(const char* text) {
    std::string out(text);
    for (char& c : out) {
        unsigned char u = (unsigned char)c;
        if ((u < 32 && c != '\n') || u == 127) c = '?';
    }
    return out;
}

}  // namespace

void SetScriptEntityHooks(IScriptEntityHooks* hooks) {
    g_entityHooks = hooks;
}
IScriptEntityHooks* GetScriptEntityHooks() {
    return g_entityHooks;
}
void SetScriptNativesRegistrar(ScriptNativesRegistrar registrar) {
    g_registrar = registrar;
}

void SetScriptResultClass(ScriptArgType type, SQUserPointer typeTag) {
    for (size_t i = 0; i < g_entityKindCount; ++i)
        if (g_entityKinds[i].scriptArg == type && (g_entityKinds[i].argUse & ARG_USE_RESULT)) g_resultTags[i] = typeTag;
}

// ---------------------------------------------------------------------------------------------
// Output. The library hands over its own format ("%s" for print) and the script's text as an
// argument; the formatted text is printed as data.

void ScriptPrint(HSQUIRRELVM, const SQChar* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::string clean = SanitizeText(text);
    PrintTagText("SCRIPT", CONSOLE_CYAN, clean.c_str());
    LogScriptMessage("%s", LOG_EVENT, clean.c_str());
}

void ScriptErrorPrint(HSQUIRRELVM, const SQChar* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::string clean = SanitizeKeepingLines(text);
    qf::ConsoleWrite(clean.c_str(), clean.size());
    // The library reports in fragments with their own line ends; the log takes one line per
    // non-empty piece.
    size_t start = 0;
    while (start <= clean.size()) {
        size_t end = clean.find('\n', start);
        if (end == std::string::npos) end = clean.size();
        if (end > start) LogScriptMessage("%s", LOG_EVENT, clean.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------

CScript::CScript(const char* path) {
    CopyStringBounded(m_path, path, sizeof(m_path));
    m_owned.reset(new CScriptOwnedEntities());
    m_remoteFuncs.reset(new CRemoteFuncSet());
    m_modules.reset(new CScriptModuleList());
    m_vm = sq_open(1024);
    if (!m_vm) return;
    AttachVM(m_vm);
    m_vmHandle = SquirrelObject::FromVM(m_vm);

    InstallRootDelegate(m_vm);
    if (g_registrar) g_registrar(m_vm);
    AttachVM(m_vm);  // a registrar may have selected another VM

    sq_setprintfunc(m_vm, ScriptPrint, ScriptErrorPrint);
    sq_notifyallexceptions(m_vm, SQTrue);
    sqstd_seterrorhandlers(m_vm);

    sq_setforeignptr(m_vm, this);
    // The root table stays at the bottom of the stack while the script is loaded.
    sq_settop(m_vm, 0);
    sq_pushroottable(m_vm);

    {
        CStackGuard guard(m_vm);
        if (SQ_SUCCEEDED(sqstd_loadfile(m_vm, m_path, SQTrue))) {
            sq_pushroottable(m_vm);
            m_fileRan = SQ_SUCCEEDED(sq_call(m_vm, 1, SQFalse, SQTrue));
        }
    }
    AttachVM(m_vm);
    // After the file: its top-level code sees the natives and the base library only.
    RegisterScriptStandardLibraries(m_vm);
}

CScript::~CScript() {
    Unload();
}

void CScript::Unload() {
    if (m_vm) {
        { CScopedScriptCall call(this, EventName(EEvent::ScriptUnload)); }
        for (auto& frame : m_frames)
            for (const ScriptEntityRef& ref : frame->pinned)
                if (g_entityHooks) g_entityHooks->Unpin(ref);
        m_frames.clear();
        m_currentFrame = nullptr;
        HSQUIRRELVM vm = m_vm;
        m_vm = nullptr;
        m_vmHandle.Reset();
        DetachVM();
        sq_settop(vm, 0);
        sq_close(vm);
    }
    // Entities go after the VM: no script code runs while they are destroyed.
    m_remoteFuncs.reset();
    m_owned.reset();
    // Modules last: after the VM was closed and the entities destroyed.
    m_modules.reset();
    m_frames.clear();
    m_currentFrame = nullptr;
}

CScriptCallFrame* CScript::BeginCall(const char* name) {
    if (!m_vm || !name) {
        m_currentFrame = nullptr;
        return nullptr;
    }
    SQInteger top = sq_gettop(m_vm);
    sq_pushroottable(m_vm);
    sq_pushstring(m_vm, name, -1);
    // Raw: a missing handler must not reach the constants' delegate.
    if (SQ_FAILED(sq_rawget(m_vm, -2))) {
        sq_settop(m_vm, top);
        m_currentFrame = nullptr;
        return nullptr;
    }
    sq_remove(m_vm, -2);     // the root table under the function
    sq_pushroottable(m_vm);  // `this`
    std::unique_ptr<CScriptCallFrame> frame(new CScriptCallFrame());
    frame->savedTop = top;
    frame->argCount = 1;
    m_currentFrame = frame.get();
    m_frames.push_back(std::move(frame));
    return m_currentFrame;
}

void CScript::PushString(const char* text) {
    if (!m_vm || !m_currentFrame) return;
    if (text && *text)
        sq_pushstring(m_vm, text, -1);
    else
        sq_pushnull(m_vm);
    ++m_currentFrame->argCount;
}

void CScript::PushInteger(int32_t value) {
    if (!m_vm || !m_currentFrame) return;
    sq_pushinteger(m_vm, value);
    ++m_currentFrame->argCount;
}

void CScript::PushWholeInteger(SQInteger value) {
    if (!m_vm || !m_currentFrame) return;
    sq_pushinteger(m_vm, value);
    ++m_currentFrame->argCount;
}

void CScript::PushFloat(float value) {
    if (!m_vm || !m_currentFrame) return;
    sq_pushfloat(m_vm, value);
    ++m_currentFrame->argCount;
}

void CScript::PushBool(bool value) {
    if (!m_vm || !m_currentFrame) return;
    sq_pushbool(m_vm, value ? SQTrue : SQFalse);
    ++m_currentFrame->argCount;
}

void CScript::PushUserPointer(void* value) {
    if (!m_vm || !m_currentFrame) return;
    sq_pushuserpointer(m_vm, value);
    ++m_currentFrame->argCount;
}

void CScript::PushNull() {
    if (!m_vm || !m_currentFrame) return;
    sq_pushnull(m_vm);
    ++m_currentFrame->argCount;
}

void CScript::PushEntity(const ScriptEntityRef& ref) {
    PushEntityInstance(ref, true);
}

void CScript::PushPinnedEntity(const ScriptEntityRef& ref) {
    PushEntityInstance(ref, false);
}

void CScript::PushEntityInstance(const ScriptEntityRef& ref, bool pin) {
    if (!m_vm || !m_currentFrame) return;
    SelectVM(m_vm);
    bool pushed = false;
    bool held = g_entityHooks && (!pin || g_entityHooks->Pin(ref));
    if (held) {
        if (pin) m_currentFrame->pinned.push_back(ref);
        SQInteger top = sq_gettop(m_vm);
        pushed = g_entityHooks->PushInstance(m_vm, ref);
        // The hook must leave exactly one value; anything else is put right.
        if (pushed && sq_gettop(m_vm) != top + 1) {
            sq_settop(m_vm, top);
            pushed = false;
        }
    }
    if (!pushed) sq_pushnull(m_vm);
    ++m_currentFrame->argCount;
}

void CScript::PushVector(float x, float y, float z) {
    if (!m_vm || !m_currentFrame) return;
    float* copy = new float[3]{x, y, z};
    if (!NewNativeInstance(m_vm, "Vector", copy, ReleaseVectorCopy)) {
        delete[] copy;
        sq_pushnull(m_vm);
    }
    ++m_currentFrame->argCount;
}

bool CScript::EndCall() {
    FinishCall(ResultMode::None, nullptr, nullptr);
    return true;
}

bool CScript::EndCallBool() {
    bool cancelled = false;
    FinishCall(ResultMode::Bool, &cancelled, nullptr);
    return !cancelled;
}

CScriptVariant CScript::EndCallResult() {
    CScriptVariant result;
    FinishCall(ResultMode::Variant, nullptr, &result);
    return result;
}

void CScript::FinishCall(ResultMode mode, bool* cancelled, CScriptVariant* result) {
    if (!m_vm) return;
    CScriptCallFrame* frame = m_currentFrame;
    if (frame) {
        SelectVM(m_vm);
        {
            // Back to the height before BeginCall, whatever the call left.
            CStackGuard restore(m_vm, frame->savedTop);
            bool wantResult = mode != ResultMode::None;
            bool ok = SQ_SUCCEEDED(sq_call(m_vm, frame->argCount, wantResult ? SQTrue : SQFalse, SQFalse));
            // Only a value the function returned counts: a failed call leaves the function
            // itself on top, which must never be read as a result.
            if (ok && mode == ResultMode::Bool && cancelled) {
                SQInteger value = 1;
                *cancelled =
                    sq_gettype(m_vm, -1) == OT_INTEGER && SQ_SUCCEEDED(sq_getinteger(m_vm, -1, &value)) && value == 0;
            } else if (ok && mode == ResultMode::Variant && result) {
                ConvertResult(*result);
            }
        }
        for (const ScriptEntityRef& ref : frame->pinned)
            if (g_entityHooks) g_entityHooks->Unpin(ref);
        auto it = std::find_if(m_frames.begin(), m_frames.end(),
                               [frame](const std::unique_ptr<CScriptCallFrame>& f) { return f.get() == frame; });
        if (it != m_frames.end()) m_frames.erase(it);
    }
    m_currentFrame = m_frames.empty() ? nullptr : m_frames.back().get();
}

void CScript::ConvertResult(CScriptVariant& out) {
    HSQUIRRELVM vm = m_vm;
    switch (sq_gettype(vm, -1)) {
        case OT_USERPOINTER: {
            SQUserPointer p = nullptr;
            sq_getuserpointer(vm, -1, &p);
            out.type = SCRIPT_ARG_USERPOINTER;
            out.value.p = p;
            return;
        }
        case OT_BOOL: {
            SQBool b = SQFalse;
            sq_getbool(vm, -1, &b);
            out.type = SCRIPT_ARG_BOOL;
            out.value.b = b != SQFalse;
            return;
        }
        case OT_INTEGER: {
            SQInteger i = 0;
            sq_getinteger(vm, -1, &i);
            out.type = SCRIPT_ARG_INTEGER;
            out.value.i = (int32_t)i;
            out.integer = i;
            return;
        }
        case OT_FLOAT: {
            SQFloat f = 0;
            sq_getfloat(vm, -1, &f);
            out.type = SCRIPT_ARG_FLOAT;
            out.value.f = (float)f;
            return;
        }
        case OT_STRING: {
            const SQChar* s = nullptr;
            sq_getstring(vm, -1, &s);
            out.type = SCRIPT_ARG_STRING;
            CopyStringBounded(out.value.s, s, sizeof(out.value.s));
            return;
        }
        case OT_INSTANCE:
            for (size_t i = 0; i < g_entityKindCount; ++i) {
                SQUserPointer p = nullptr;
                const SQUserPointer tag = g_resultTags[i];
                if (tag && SQ_SUCCEEDED(sq_getinstanceup(vm, -1, &p, tag))) {
                    out.type = g_entityKinds[i].scriptArg;
                    out.value.p = p;
                    return;
                }
            }
            // sq_getinstanceup left a "invalid type tag" error behind; it means nothing here.
            sq_reseterror(vm);
            break;
        default:
            break;
    }
    out.type = SCRIPT_ARG_NULL;
    out.value.p = nullptr;
}

// ---------------------------------------------------------------------------------------------

void CScriptList::Append(CScript* script) {
    if (script) m_scripts.push_back(script);
}

void CScriptList::Remove(CScript* script) {
    auto it = std::find(m_scripts.begin(), m_scripts.end(), script);
    if (it == m_scripts.end()) return;
    if (m_walks > 0) {
        *it = nullptr;
        m_holes = true;
    } else {
        m_scripts.erase(it);
    }
}

void CScriptList::EndWalk() {
    if (--m_walks > 0 || !m_holes) return;
    m_scripts.erase(std::remove(m_scripts.begin(), m_scripts.end(), nullptr), m_scripts.end());
    m_holes = false;
}

CScriptList& ScriptList() {
    // Never destroyed: the shutdown routine unloads scripts from an exit handler, after the
    // destructors of function-local statics may already have run.
    static CScriptList* list = new CScriptList();
    return *list;
}

// A plain global: the exit routine that unloads the scripts is registered after it is built,
// so it runs before the lock is destroyed.
std::recursive_mutex g_scriptLock;

std::recursive_mutex& ScriptLock() {
    return g_scriptLock;
}

// Each script's modules in load order, under the script lock like an event.
void PulseScriptModules() {
    std::lock_guard<std::recursive_mutex> lock(ScriptLock());
    CScriptListWalk walk;
    CScriptList& list = ScriptList();
    for (size_t i = 0; i < list.Size(); ++i) {
        CScript* s = list.At(i);
        if (s && s->Modules()) s->Modules()->PulseAll();
    }
}

CScript* FindOwnerScript(OwnedKind kind, const ScriptEntityRef& ref) {
    CScriptList& list = ScriptList();
    for (size_t i = 0; i < list.Size(); ++i) {
        CScript* s = list.At(i);
        if (s && s->Owned() && s->Owned()->Contains(kind, ref)) return s;
    }
    return nullptr;
}

bool RemoveOwnedEntityAnywhere(OwnedKind kind, const ScriptEntityRef& ref) {
    CScript* owner = FindOwnerScript(kind, ref);
    return owner && owner->Owned()->Remove(kind, ref);
}

void RemovePlayerClientEntities(int32_t playerId) {
    std::lock_guard<std::recursive_mutex> lock(g_scriptLock);
    CScriptListWalk walk;
    CScriptList& list = ScriptList();
    for (size_t i = 0; i < list.Size(); ++i) {
        CScript* s = list.At(i);
        if (s && s->Owned()) s->Owned()->RemovePlayerClientEntities(playerId);
    }
}

CScript* CreateScript(const char* path) {
    CScript* script = new (std::nothrow) CScript(path);
    if (script) ScriptList().Append(script);
    return script;
}

void DeleteScript(CScript* script) {
    if (!script) return;
    ScriptList().Remove(script);
    script->Unload();
    delete script;
}

CScript* FindScriptByVM(HSQUIRRELVM vm) {
    if (!vm) return nullptr;
    CScriptList& list = ScriptList();
    for (size_t i = 0; i < list.Size(); ++i) {
        CScript* s = list.At(i);
        if (s && s->VM() == vm) return s;
    }
    return nullptr;
}

CScript* FindScriptByPath(const char* path) {
    if (!path) return nullptr;
    CScriptList& list = ScriptList();
    for (size_t i = 0; i < list.Size(); ++i) {
        CScript* s = list.At(i);
        if (s && strcmp(s->Path(), path) == 0) return s;
    }
    return nullptr;
}
