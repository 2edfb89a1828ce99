/*
 * Wraps the Squirrel C API for native code. SquirrelObject holds a counted reference to a script
 * value together with its VM; its accessors push the object, do a raw read or a slot write, and
 * leave the stack cleanup to a CStackGuard. Classes and functions are registered with type masks,
 * and a native instance ties a script object to a C++ pointer and a release hook. Constants live
 * in one map shared by the VMs, and the root table's delegate looks there when a script uses a
 * name the table lacks.
 */
#include "script/binding.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "core/containers.h"

namespace {

// A plain global without a lock. NewNativeInstance and the root delegate handlers change it too,
// through SelectVM, and do not put the earlier VM back.
HSQUIRRELVM g_currentVM = nullptr;

// Constants by name. Filled before VMs are made and only read afterwards.
std::map<std::string, SQInteger>& Constants() {
    // Never destroyed: scripts are unloaded from an exit handler.
    static std::map<std::string, SQInteger>* constants = new std::map<std::string, SQInteger>();
    return *constants;
}

// The error buffer of the layer: formatted messages are at most 257 characters.
char g_errorBuffer[258];

// Weak references carry the ref-counted bit but are left out. Taking and releasing must both use
// this test, or the counts would drift apart.
bool IsReferenced(const HSQOBJECT& object) {
    return ISREFCOUNTED(object._type) && object._type != OT_WEAKREF;
}

}  // namespace

HSQUIRRELVM GetCurrentVM() {
    return g_currentVM;
}

bool SelectVM(HSQUIRRELVM vm) {
    g_currentVM = vm;
    return true;
}

void AttachVM(HSQUIRRELVM vm) {
    g_currentVM = vm;
}

void DetachVM() {
    g_currentVM = nullptr;
}

// Each switch keeps the VM it found, so nested switches unwind correctly when they are destroyed
// in reverse order.
CScopedVMSwitch::CScopedVMSwitch(HSQUIRRELVM vm) : m_saved(g_currentVM) {
    g_currentVM = vm;
}
CScopedVMSwitch::~CScopedVMSwitch() {
    g_currentVM = m_saved;
}

// ---------------------------------------------------------------------------------------------

SquirrelObject::SquirrelObject() {
    sq_resetobject(&m_object);
}

// The value gets a reference of its own and so outlives its stack slot. With a null VM the object
// stays empty.
SquirrelObject::SquirrelObject(HSQUIRRELVM vm, SQInteger index) {
    sq_resetobject(&m_object);
    if (!vm) return;
    HSQOBJECT object;
    sq_resetobject(&object);
    if (SQ_SUCCEEDED(sq_getstackobj(vm, index, &object))) Take(vm, object);
}

SquirrelObject::SquirrelObject(const SquirrelObject& other) {
    sq_resetobject(&m_object);
    Take(other.m_vm, other.m_object);
}

SquirrelObject& SquirrelObject::operator=(const SquirrelObject& other) {
    if (this == &other) return *this;
    HSQUIRRELVM oldVM = m_vm;
    HSQOBJECT old = m_object;
    // The new value is taken before the old one is released: the old value may be the container
    // that keeps the other one alive. A release hook run by sq_release also finds this object
    // already updated.
    sq_resetobject(&m_object);
    m_vm = nullptr;
    Take(other.m_vm, other.m_object);
    if (oldVM && IsReferenced(old)) sq_release(oldVM, &old);
    return *this;
}

SquirrelObject::~SquirrelObject() {
    Reset();
}

// Overwrites what is held without releasing it, so callers empty the object first; otherwise the
// old reference would leak.
void SquirrelObject::Take(HSQUIRRELVM vm, const HSQOBJECT& object) {
    m_vm = vm;
    m_object = object;
    if (m_vm && IsReferenced(m_object)) sq_addref(m_vm, &m_object);
}

void SquirrelObject::Reset() {
    if (m_vm && IsReferenced(m_object)) sq_release(m_vm, &m_object);
    Forget();
}

// Gives up the value without releasing its reference. Reset calls it after the release; called
// alone on a counted value, it leaves that count in the VM.
void SquirrelObject::Forget() {
    sq_resetobject(&m_object);
    m_vm = nullptr;
}

SquirrelObject SquirrelObject::FromVM(HSQUIRRELVM vm) {
    SquirrelObject result;
    if (!vm) return result;
    HSQOBJECT thread;
    // A VM handle is itself a Squirrel thread object, so it can be wrapped by hand without using
    // the stack.
    thread._type = OT_THREAD;
    thread._unVal.pThread = vm;
    result.Take(vm, thread);
    return result;
}

SquirrelObject SquirrelObject::NewTable(HSQUIRRELVM vm) {
    CStackGuard guard(vm);
    sq_newtable(vm);
    // The result takes its reference before the guard is destroyed, so the table survives losing
    // its stack slot.
    return SquirrelObject(vm, -1);
}

SquirrelObject SquirrelObject::NewArray(HSQUIRRELVM vm, SQInteger size) {
    CStackGuard guard(vm);
    sq_newarray(vm, size);
    return SquirrelObject(vm, -1);
}

void SquirrelObject::Push() const {
    // Goes onto the stack of the object's own VM. Without a VM nothing is pushed, which is why
    // callers test m_vm before relying on stack positions.
    if (m_vm) sq_pushobject(m_vm, m_object);
}

bool SquirrelObject::Exists(const char* key) const {
    if (!m_vm || !key) return false;
    CStackGuard guard(m_vm);
    Push();
    sq_pushstring(m_vm, key, -1);
    // A raw read does not ask delegates, so a name only a delegate supplies counts as missing. A
    // slot that holds null still exists.
    return SQ_SUCCEEDED(sq_rawget(m_vm, -2));
}

SquirrelObject SquirrelObject::GetValue(const char* key) const {
    if (!m_vm || !key) return SquirrelObject();
    CStackGuard guard(m_vm);
    Push();
    sq_pushstring(m_vm, key, -1);
    if (SQ_FAILED(sq_rawget(m_vm, -2))) return SquirrelObject();
    return SquirrelObject(m_vm, -1);
}

SquirrelObject SquirrelObject::GetValue(SQInteger key) const {
    if (!m_vm) return SquirrelObject();
    CStackGuard guard(m_vm);
    Push();
    sq_pushinteger(m_vm, key);
    // Serves array positions and integer table keys alike; a position outside the array gives an
    // empty object.
    if (SQ_FAILED(sq_rawget(m_vm, -2))) return SquirrelObject();
    return SquirrelObject(m_vm, -1);
}

float SquirrelObject::GetFloat(SQInteger key) const {
    SquirrelObject value = GetValue(key);
    // Integer and float share one union, so the type picks the member to read. A missing key or
    // another type, such as the string "1.5", gives 0.
    if (value.Type() == OT_INTEGER) return (float)value.m_object._unVal.nInteger;
    if (value.Type() == OT_FLOAT) return (float)value.m_object._unVal.fFloat;
    return 0.0f;
}

bool SquirrelObject::SetValue(const char* key, const SquirrelObject& value) {
    if (!m_vm || !key) return false;
    CStackGuard guard(m_vm);
    Push();
    sq_pushstring(m_vm, key, -1);
    sq_pushobject(m_vm, value.m_object);
    // The stack is now object, key, value, which puts the object at -3. An existing key is
    // overwritten.
    return SQ_SUCCEEDED(sq_newslot(m_vm, -3, SQFalse));
}

bool SquirrelObject::SetValue(const char* key, SQInteger value) {
    if (!m_vm || !key) return false;
    CStackGuard guard(m_vm);
    Push();
    sq_pushstring(m_vm, key, -1);
    sq_pushinteger(m_vm, value);
    return SQ_SUCCEEDED(sq_newslot(m_vm, -3, SQFalse));
}

bool SquirrelObject::SetValue(SQInteger key, const SquirrelObject& value) {
    if (!m_vm) return false;
    CStackGuard guard(m_vm);
    Push();
    sq_pushinteger(m_vm, key);
    sq_pushobject(m_vm, value.m_object);
    return SQ_SUCCEEDED(sq_newslot(m_vm, -3, SQFalse));
}

bool SquirrelObject::SetUserPointer(const char* key, SQUserPointer value) {
    if (!m_vm || !key) return false;
    CStackGuard guard(m_vm);
    Push();
    sq_pushstring(m_vm, key, -1);
    // Only the address is stored. The script value does not own what it points to, so the owner
    // must keep that alive for as long as scripts can reach the key.
    sq_pushuserpointer(m_vm, value);
    return SQ_SUCCEEDED(sq_newslot(m_vm, -3, SQFalse));
}

bool SquirrelObject::ArrayAppend(const SquirrelObject& value) {
    if (!m_vm || Type() != OT_ARRAY) return false;
    CStackGuard guard(m_vm);
    Push();
    sq_pushobject(m_vm, value.m_object);
    return SQ_SUCCEEDED(sq_arrayappend(m_vm, -2));
}

SQInteger SquirrelObject::Len() const {
    if (!m_vm) return 0;
    // The other types give 0 without asking the VM.
    switch (Type()) {
        case OT_STRING:
        case OT_TABLE:
        case OT_ARRAY: {
            CStackGuard guard(m_vm);
            Push();
            return sq_getsize(m_vm, -1);
        }
        default:
            return 0;
    }
}

SquirrelObject SquirrelObject::GetDelegate() const {
    if (!m_vm || (Type() != OT_TABLE && Type() != OT_USERDATA)) return SquirrelObject();
    CStackGuard guard(m_vm);
    Push();
    if (SQ_FAILED(sq_getdelegate(m_vm, -1))) return SquirrelObject();
    return SquirrelObject(m_vm, -1);
}

bool SquirrelObject::SetDelegate(const SquirrelObject& delegate) {
    if (!m_vm || (Type() != OT_TABLE && Type() != OT_USERDATA)) return false;
    CStackGuard guard(m_vm);
    Push();
    delegate.Push();
    // The VM refuses a delegate that would close a loop of tables, and the result is then false.
    return SQ_SUCCEEDED(sq_setdelegate(m_vm, -2));
}

// ---------------------------------------------------------------------------------------------

SQInteger ReadScriptInteger(HSQUIRRELVM vm, SQInteger index) {
    // Types other than integer and float, including a bool or a numeric string, read as 0 without
    // a script error.
    switch (sq_gettype(vm, index)) {
        case OT_INTEGER: {
            SQInteger value = 0;
            sq_getinteger(vm, index, &value);
            return value;
        }
        case OT_FLOAT: {
            SQFloat value = 0;
            sq_getfloat(vm, index, &value);
            return TruncateToInt64(value);
        }
        default:
            return 0;
    }
}

SQInteger NativeArgs::GetInt(SQInteger index) const {
    // argCount is the highest readable stack index, so an optional argument that was left out
    // reads as 0.
    return index > argCount ? 0 : ReadScriptInteger(vm, index);
}

SQInteger NativeArgs::ReturnString(const char* text) const {
    sq_pushstring(vm, text ? text : "", -1);
    // The count tells the VM that the value on top of the stack is the native's result.
    return 1;
}

SQInteger NativeArgs::ReturnInt(SQInteger value) const {
    sq_pushinteger(vm, value);
    return 1;
}

SQInteger NativeArgs::ReturnBool(bool value) const {
    sq_pushbool(vm, value ? SQTrue : SQFalse);
    return 1;
}

SQInteger NativeArgs::RaiseError(const char* message) const {
    return RaiseScriptError(vm, message);
}

SQInteger RaiseScriptError(HSQUIRRELVM vm, const char* message) {
    // sq_throwerror copies the text into a script string; it is never formatted.
    return sq_throwerror(vm, message ? message : "");
}

SQInteger RaiseScriptErrorF(HSQUIRRELVM vm, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The buffer is shared between calls, so an argument must not point into it. Longer text is
    // cut to fit.
    vsnprintf(g_errorBuffer, sizeof(g_errorBuffer), format, args);
    va_end(args);
    return RaiseScriptError(vm, g_errorBuffer);
}

// ---------------------------------------------------------------------------------------------

bool RegisterClassDecl(HSQUIRRELVM vm, const ScriptClassDecl& decl) {
    if (!vm || !decl.name) return false;
    SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, decl.name, -1);
    bool hasBase = false;
    if (decl.baseClassName) {
        sq_pushstring(vm, decl.baseClassName, -1);
        // The stack holds root table, new name, base name, so the root is at -3. The base class
        // takes the place of its name, where sq_newclass expects it; a base must therefore be
        // registered before its derived classes.
        if (SQ_FAILED(sq_rawget(vm, -3)) || sq_gettype(vm, -1) != OT_CLASS) {
            sq_settop(vm, top);
            RaiseScriptErrorF(vm, "the index '%s' does not exist", decl.baseClassName);
            return false;
        }
        hasBase = true;
    }
    if (SQ_FAILED(sq_newclass(vm, hasBase ? SQTrue : SQFalse))) {
        sq_settop(vm, top);
        return false;
    }
    // The tag lets sq_getinstanceup recognise instances of this class before their pointer is used
    // as a C++ type.
    sq_settypetag(vm, -1, ScriptClassTag(decl));
    // The list ends at an entry with a null name; a null list gives a class without methods of its
    // own.
    for (const ScriptMethodDecl* m = decl.methods; m && m->name; ++m) {
        sq_pushstring(vm, m->name, -1);
        sq_newclosure(vm, m->function, 0);
        // The count includes the hidden "this": a method with exactly two script arguments needs
        // 3.
        sq_setparamscheck(vm, m->paramsWithThis, m->typemask);
        sq_setnativeclosurename(vm, -1, m->name);
        sq_newslot(vm, -3, SQFalse);
    }
    // The class becomes visible to scripts only here, with its methods complete. Root table, name
    // and class are on the stack, so the root is at -3 again.
    bool ok = SQ_SUCCEEDED(sq_newslot(vm, -3, SQFalse));
    sq_settop(vm, top);
    return ok;
}

bool CreateFunction(const SquirrelObject& target, SQFUNCTION function, const char* name, const char* typemask) {
    HSQUIRRELVM vm = target.VM();
    if (!vm || !name) return false;
    char mask[64];
    bool check = true;
    // The first mask element lets "this" be a table, class or instance. No mask means no further
    // arguments, "*" switches the check off, and "s" gives "t|y|xs", one string argument.
    if (!typemask) {
        snprintf(mask, sizeof(mask), "t|y|x");
    } else if (typemask[0] == '*') {
        check = false;
    } else {
        int length = snprintf(mask, sizeof(mask), "t|y|x%s", typemask);
        // snprintf returns the length it needed. The prefix takes 5 of the 63 usable characters,
        // so 58 fit and 59 are refused; a cut mask would check the wrong arguments.
        if (length < 0 || length >= (int)sizeof(mask)) {
            RaiseScriptError(vm, "CreateFunction: typeMask string too long.");
            return false;
        }
    }
    CStackGuard guard(vm);
    target.Push();
    sq_pushstring(vm, name, -1);
    sq_newclosure(vm, function, 0);
    // -99999 lets the VM take the parameter count from the mask.
    if (check) sq_setparamscheck(vm, -99999, mask);
    // GetFunctionNameArg reads this name back when a script passes the function as an argument.
    sq_setnativeclosurename(vm, -1, name);
    return SQ_SUCCEEDED(sq_newslot(vm, -3, SQFalse));
}

bool NewNativeInstance(HSQUIRRELVM vm, const char* className, SQUserPointer object, SQRELEASEHOOK releaseHook) {
    if (!vm || !className) return false;
    SelectVM(vm);
    // The failure paths return to this height, while success leaves one extra value, the instance,
    // for the caller.
    SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, className, -1);
    // Raw: a class name the root table lacks must not reach the constants' delegate.
    if (SQ_FAILED(sq_rawget(vm, -2)) || sq_gettype(vm, -1) != OT_CLASS) {
        sq_settop(vm, top);
        return false;
    }
    // Creates the instance without running the script constructor; the C++ pointer is attached
    // below instead.
    if (SQ_FAILED(sq_createinstance(vm, -1))) {
        sq_settop(vm, top);
        return false;
    }
    // Stack: root, class, instance. Keep only the instance.
    sq_remove(vm, -2);
    sq_remove(vm, -2);
    if (SQ_FAILED(sq_setinstanceup(vm, -1, object))) {
        sq_settop(vm, top);
        return false;
    }
    // Set last: on an earlier failure no hook is in place to release the object, so it stays with
    // the caller.
    sq_setreleasehook(vm, -1, releaseHook);
    return true;
}

SQUserPointer GetNativeInstance(HSQUIRRELVM vm, SQInteger index, SQUserPointer typeTag) {
    SQUserPointer p = nullptr;
    if (!vm || sq_gettype(vm, index) != OT_INSTANCE) return nullptr;
    // The tag is compared with the instance's class and then its bases, so a derived instance is
    // accepted for a base tag. A null tag skips the comparison.
    if (SQ_FAILED(sq_getinstanceup(vm, index, &p, typeTag))) return nullptr;
    return p;
}

// ---------------------------------------------------------------------------------------------

void DefineScriptConstant(SQInteger value, const char* name) {
    // Defining a name again replaces its value.
    if (name && *name) Constants()[name] = value;
}

bool FindScriptConstantValue(const char* name, SQInteger& value) {
    if (!name) return false;
    auto it = Constants().find(name);
    // On a miss, value is left as the caller set it.
    if (it == Constants().end()) return false;
    value = it->second;
    return true;
}

void ClearScriptConstants() {
    Constants().clear();
}

namespace {

// Root delegate "_get": a name the root table lacks.
SQInteger TableGetHandler(HSQUIRRELVM vm) {
    SelectVM(vm);
    if (sq_gettype(vm, 1) != OT_TABLE) return SQ_ERROR;
    const SQChar* name = nullptr;
    if (SQ_FAILED(sq_getstring(vm, 2, &name))) return SQ_ERROR;
    SQInteger value = 0;
    // An unknown name raises an error rather than reading as null, so a misspelt constant shows up
    // where it is used.
    if (!FindScriptConstantValue(name, value)) return RaiseScriptError(vm, "getVarInfo: Could not retrieve UserData");
    sq_pushinteger(vm, value);
    return 1;
}

// Root delegate "_set": a write with "=" to a name the root table lacks.
SQInteger TableSetHandler(HSQUIRRELVM vm) {
    SelectVM(vm);
    if (sq_gettype(vm, 1) != OT_TABLE) return SQ_ERROR;
    const SQChar* name = nullptr;
    if (SQ_FAILED(sq_getstring(vm, 2, &name))) return SQ_ERROR;
    SQInteger value = 0;
    // Both outcomes are errors; the lookup only chooses the message. Creating a slot with "<-"
    // does not pass through "_set", so scripts can still add globals.
    if (!FindScriptConstantValue(name, value)) return RaiseScriptError(vm, "getVarInfo: Could not retrieve UserData");
    return RaiseScriptErrorF(vm, "setVar(): Cannot write to constant: %s", name);
}

}  // namespace

void InstallRootDelegate(HSQUIRRELVM vm) {
    if (!vm) return;
    CStackGuard guard(vm);
    sq_pushroottable(vm);
    SquirrelObject root(vm, -1);
    SquirrelObject current = root.GetDelegate();
    // A delegate that already has "_set" is taken as installed, so a repeated call changes
    // nothing.
    if (!current.IsNull() && current.Exists("_set")) return;
    SquirrelObject delegate = SquirrelObject::NewTable(vm);
    // After "this" come a string key and a value that is a number, bool or string; assigning a
    // table fails the mask check before the handler runs.
    CreateFunction(delegate, TableSetHandler, "_set", "sn|b|s");
    CreateFunction(delegate, TableGetHandler, "_get", "s");
    root.SetDelegate(delegate);
}

// ---------------------------------------------------------------------------------------------

SQInteger GetFunctionNameArg(HSQUIRRELVM vm, const SQChar** out) {
    // Cleared first, so the caller finds null after a failure. The -1 returned then equals
    // SQ_ERROR, and the script error is already set.
    if (out) *out = nullptr;
    // Index 1 is "this", so 2 is the first script argument.
    SQObjectType type = sq_gettype(vm, 2);
    if (type != OT_NATIVECLOSURE && type != OT_CLOSURE) {
        RaiseScriptError(vm, "the object is not a nativeclosure");
        return -1;
    }
    if (SQ_FAILED(sq_getclosurename(vm, 2))) {
        RaiseScriptError(vm, "the object is not a nativeclosure");
        return -1;
    }
    const SQChar* name = nullptr;
    // A function without a name pushes null here, and name stays null for the test below.
    if (sq_gettype(vm, -1) == OT_STRING) sq_getstring(vm, -1, &name);
    // The closure at index 2 keeps its name alive after the pop.
    sq_pop(vm, 1);
    if (!name) {
        RaiseScriptError(vm, "the object is not a nativeclosure");
        return -1;
    }
    if (out) *out = name;
    return 0;
}
