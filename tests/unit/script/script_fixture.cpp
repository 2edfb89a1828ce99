/*
 * Runs each script host test in a temporary folder, with natives and entity hooks whose effects
 * can be checked. SetUp moves into that folder, points the logs at it and installs TestRegistrar
 * and m_hooks; this comes before a test loads a script, because top-level code may already call
 * those natives. Scripts report back through mark, which fills g_marks, or through results that
 * CallText turns into text. The deleteEntity and entityAlive natives reach the running test's
 * hooks through g_fakeHooks. TearDown unloads the scripts before it takes the natives and hooks
 * away.
 */
#include "script_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/log.h"
#include "platform/fs.h"
#include "script/binding.h"
#include "script/events.h"
#include "script/host_api.h"
#include "script/script_resource.h"

std::vector<int> g_marks;
CFakeEntityHooks* g_fakeHooks = nullptr;

namespace {

// The pointer stored in a Widget is a plain number and not an address, so it must not be
// dereferenced. makeWidget(42).value() gives 42 back.
SQInteger WidgetValue(HSQUIRRELVM v) {
    SQUserPointer p = GetNativeInstance(v, 1, ScriptClassTag(g_widgetDecl));
    sq_pushinteger(v, (SQInteger)(intptr_t)p);
    return 1;
}

const ScriptMethodDecl kWidgetMethods[] = {
    {"value", WidgetValue, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

SQInteger NativeMark(HSQUIRRELVM v) {
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    g_marks.push_back((int)n);
    return 0;
}

SQInteger NativeMakeWidget(HSQUIRRELVM v) {
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    // A failed NewNativeInstance leaves the stack as it was, so null is pushed to give the return
    // below its one value. A script that has replaced Widget with 3 gets null this way.
    if (!NewNativeInstance(v, "Widget", (SQUserPointer)(intptr_t)n, nullptr)) sq_pushnull(v);
    return 1;
}

SQInteger NativeFunctionName(HSQUIRRELVM v) {
    const SQChar* name = nullptr;
    if (GetFunctionNameArg(v, &name) < 0) return SQ_ERROR;
    sq_pushstring(v, name, -1);
    return 1;
}

// raiseInner(n): raises "onInner"(n) from inside a handler.
SQInteger NativeRaiseInner(HSQUIRRELVM v) {
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    const SEventArg arg = IntArg(n);
    sq_pushbool(v, DeliverScriptEvent("onInner", &arg, 1) ? SQTrue : SQFalse);
    return 1;
}

// deleteEntity(kind, id): the table lets go of the entity.
SQInteger NativeDeleteEntity(HSQUIRRELVM v) {
    SQInteger kind = 0, id = 0;
    sq_getinteger(v, 2, &kind);
    sq_getinteger(v, 3, &id);
    if (g_fakeHooks) g_fakeHooks->Delete({(uint32_t)kind, (uint32_t)id, -1});
    return 0;
}

// entityAlive(kind, id): the entity's memory is still there.
SQInteger NativeEntityAlive(HSQUIRRELVM v) {
    SQInteger kind = 0, id = 0;
    sq_getinteger(v, 2, &kind);
    sq_getinteger(v, 3, &id);
    sq_pushbool(v, g_fakeHooks && !g_fakeHooks->Destroyed({(uint32_t)kind, (uint32_t)id, -1}));
    return 1;
}

// The count n includes the hidden this, so a native with one script argument is registered with 2.
// The check and the name are set while the closure is on top of the stack; sq_newslot then takes
// the key and the closure, which leaves the root table for the last pop.
void Global(HSQUIRRELVM v, const char* name, SQFUNCTION f, SQInteger n, const char* mask) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    sq_setparamscheck(v, n, mask);
    sq_setnativeclosurename(v, -1, name);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

void TestRegistrar(HSQUIRRELVM v) {
    RegisterClassDecl(v, g_widgetDecl);
    Global(v, "mark", NativeMark, 2, ".i");
    Global(v, "makeWidget", NativeMakeWidget, 2, ".i");
    // There is no type mask here, so fname(5) gets as far as GetFunctionNameArg and fails with
    // that function's own message.
    Global(v, "fname", NativeFunctionName, 2, nullptr);
    Global(v, "raiseInner", NativeRaiseInner, 2, ".i");
    Global(v, "deleteEntity", NativeDeleteEntity, 3, ".ii");
    Global(v, "entityAlive", NativeEntityAlive, 3, ".ii");
}

}  // namespace

const ScriptClassDecl g_widgetDecl = {"Widget", nullptr, kWidgetMethods};

void CFakeEntityHooks::Delete(const ScriptEntityRef& ref) {
    auto it = m_entities.find(Key(ref));
    // The lookup is tested first, so an unknown entity adds no m_removed entry. A second Delete
    // stops here because the table has only one reference to give up.
    if (it == m_entities.end() || m_removed[Key(ref)]) return;
    m_removed[Key(ref)] = true;  // gone from the table
    // Without pins the count goes from 1 to 0 and the entity is destroyed. With one pin it goes
    // from 2 to 1, and the matching Unpin destroys it.
    if (--it->second.refs == 0) it->second.destroyed = true;
}

// Destroyed entities stay in the map, so 0 means that the last reference is gone and -1 that the
// entity was not created.
int CFakeEntityHooks::Refs(const ScriptEntityRef& ref) const {
    auto it = m_entities.find(Key(ref));
    return it == m_entities.end() ? -1 : it->second.refs;
}

bool CFakeEntityHooks::Destroyed(const ScriptEntityRef& ref) const {
    auto it = m_entities.find(Key(ref));
    return it == m_entities.end() || it->second.destroyed;
}

bool CFakeEntityHooks::Pin(const ScriptEntityRef& ref) {
    auto it = m_entities.find(Key(ref));
    // A deleted entity can no longer be looked up, but a pin already held keeps it in memory.
    if (it == m_entities.end() || it->second.destroyed || m_removed[Key(ref)]) return false;
    ++it->second.refs;
    return true;
}

void CFakeEntityHooks::Unpin(const ScriptEntityRef& ref) {
    auto it = m_entities.find(Key(ref));
    if (it == m_entities.end()) return;
    if (--it->second.refs == 0) it->second.destroyed = true;
}

// Packs kind and id into the Widget's number so that a script can tell which entity it received:
// kind 7 with id 2 reads as 70002 through value().
bool CFakeEntityHooks::PushInstance(HSQUIRRELVM vm, const ScriptEntityRef& ref) {
    return NewNativeInstance(vm, "Widget", (SQUserPointer)(intptr_t)(ref.kind * 10000 + ref.id), nullptr);
}

void ScriptTest::SetUp() {
    char tmpl[] = "/tmp/qf_script_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    m_oldDir = cwd;
    // Script folders are loaded by relative paths such as Scripts/game/one.nut, so they resolve
    // inside the temporary folder only after this step.
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    SetLogPaths(m_dir + "/ServerLog.log", m_dir + "/ScriptLog.log");
    SetLogThreshold(1);
    g_marks.clear();
    g_fakeHooks = &m_hooks;
    SetScriptEntityHooks(&m_hooks);
    SetScriptNativesRegistrar(TestRegistrar);
}

void ScriptTest::TearDown() {
    // Unloading can run onScriptUnload handlers, which may call mark or the entity natives, so it
    // comes before the registrar and the hooks are cleared.
    UnloadAllScriptResources();
    for (CScript* s : m_scripts) DeleteScript(s);
    m_scripts.clear();
    SetScriptNativesRegistrar(nullptr);
    SetScriptEntityHooks(nullptr);
    g_fakeHooks = nullptr;
    ClearScriptConstants();
    EXPECT_EQ(chdir(m_oldDir.c_str()), 0);
    std::string cmd = "rm -rf '" + m_dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

std::string ScriptTest::WriteFile(const std::string& relative, const std::string& text) {
    std::string path = m_dir + "/" + relative;
    qf::MakeDirectories(path.substr(0, path.rfind('/')));
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

CScript* ScriptTest::Load(const std::string& name, const std::string& source) {
    CScript* s = CreateScript(WriteFile(name, source).c_str());
    m_scripts.push_back(s);
    return s;
}

std::string ScriptTest::CallText(CScript* script, const char* fn) {
    script->BeginCall(fn);
    CScriptVariant r = script->EndCallResult();
    switch (r.type) {
        case SCRIPT_ARG_STRING:
            return r.value.s;
        case SCRIPT_ARG_INTEGER:
            return std::to_string(r.value.i);
        case SCRIPT_ARG_BOOL:
            return r.value.b ? "true" : "false";
        case SCRIPT_ARG_FLOAT: {
            std::ostringstream s;
            // A stream prints 1.5 as "1.5", where std::to_string would give "1.500000".
            s << r.value.f;
            return s.str();
        }
        default:
            return "null";
    }
}

std::string ScriptTest::ReadScriptLog() {
    std::ifstream in(m_dir + "/ScriptLog.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ScriptTest::Exec(CScript* script, const std::string& body) {
    CScopedVMSwitch vm(script->VM());
    const std::string source = "function __exec() { " + body + " }";
    sq_pushroottable(script->VM());
    if (SQ_FAILED(sq_compilebuffer(script->VM(), source.c_str(), source.size(), "exec", SQTrue))) return "ERR";
    // The compiled closure lies on the root table pushed earlier, and this second root table is
    // the call's this. sq_call removes only the argument, so two values are left to pop.
    sq_pushroottable(script->VM());
    sq_call(script->VM(), 1, SQFalse, SQTrue);
    sq_pop(script->VM(), 2);
    sq_reseterror(script->VM());
    return CallText(script, "__exec");
}

std::string LastErrorText(CScript* script) {
    HSQUIRRELVM vm = script->VM();
    sq_getlasterror(vm);
    const SQChar* text = nullptr;
    std::string out;
    if (sq_gettype(vm, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, -1, &text)) && text) out = text;
    // The text was copied into out first, since popping the value may free the string that text
    // points to.
    sq_pop(vm, 1);
    return out;
}
