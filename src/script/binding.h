#pragma once
// The glue between native code and the script VMs: class declarations with type tags, native
// objects handed to scripts as instances, held script values, the root-table delegate that
// serves the integer constants, and the helpers natives use to read arguments and fail.
//
// Thread: the thread that runs scripts (main during start-up, game loop afterwards).
// Lock: none of its own; only one thread runs script code at a time (see script/events.h).

#include <squirrel.h>

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Current VM. Natives and the layer's handlers select the VM they were called from; the owner
// of a VM makes it current while it builds it. Held values (SquirrelObject) do not depend on
// it: each remembers the VM that owns its value.

HSQUIRRELVM GetCurrentVM();
// Makes vm current (nothing when it already is). Returns true.
bool SelectVM(HSQUIRRELVM vm);
// Makes vm current on behalf of its owner while the owner creates or closes it.
void AttachVM(HSQUIRRELVM vm);
// No VM is current afterwards. Never closes a VM.
void DetachVM();

// Switches the current VM for a scope and restores the previous one on every path.
class CScopedVMSwitch {
public:
    explicit CScopedVMSwitch(HSQUIRRELVM vm);
    ~CScopedVMSwitch();
    CScopedVMSwitch(const CScopedVMSwitch&) = delete;
    CScopedVMSwitch& operator=(const CScopedVMSwitch&) = delete;

private:
    HSQUIRRELVM m_saved;
};

// Restores a VM's stack height when the scope ends, whatever path leaves it.
class CStackGuard {
public:
    explicit CStackGuard(HSQUIRRELVM vm) : m_vm(vm), m_top(vm ? sq_gettop(vm) : 0) {}
    CStackGuard(HSQUIRRELVM vm, SQInteger top) : m_vm(vm), m_top(top) {}
    ~CStackGuard() {
        if (m_vm) sq_settop(m_vm, m_top);
    }
    SQInteger Top() const { return m_top; }
    CStackGuard(const CStackGuard&) = delete;
    CStackGuard& operator=(const CStackGuard&) = delete;

private:
    HSQUIRRELVM m_vm;
    SQInteger m_top;
};

// ---------------------------------------------------------------------------------------------
// One script value held with a reference in the VM that owns it. Copying adds a reference,
// destruction and Reset release it in that same VM, whichever VM is current at the time.
// A value held in a VM that was closed meanwhile must be forgotten with Forget first.
class SquirrelObject {
public:
    SquirrelObject();
    // Takes the value at the stack index (it stays on the stack).
    SquirrelObject(HSQUIRRELVM vm, SQInteger index);
    SquirrelObject(const SquirrelObject& other);
    SquirrelObject& operator=(const SquirrelObject& other);
    virtual ~SquirrelObject();

    // Holds vm itself as a thread object (in its own reference table).
    static SquirrelObject FromVM(HSQUIRRELVM vm);
    static SquirrelObject NewTable(HSQUIRRELVM vm);
    static SquirrelObject NewArray(HSQUIRRELVM vm, SQInteger size);

    void Reset();
    // Drops the value without releasing it (its VM is already closed).
    void Forget();
    bool IsNull() const { return sq_isnull(m_object); }
    SQObjectType Type() const { return m_object._type; }
    HSQUIRRELVM VM() const { return m_vm; }
    const HSQOBJECT& Handle() const { return m_object; }

    // Pushes the value onto its VM's stack.
    void Push() const;

    // Slots of a table, class or instance (raw access: no metamethods, no delegate).
    bool Exists(const char* key) const;
    SquirrelObject GetValue(const char* key) const;
    SquirrelObject GetValue(SQInteger key) const;
    float GetFloat(SQInteger key) const;  // an integer is converted, anything else gives 0.0
    bool SetValue(const char* key, const SquirrelObject& value);
    bool SetValue(const char* key, SQInteger value);
    bool SetValue(SQInteger key, const SquirrelObject& value);
    bool SetUserPointer(const char* key, SQUserPointer value);
    bool ArrayAppend(const SquirrelObject& value);
    // Length of a string, table or array; 0 for anything else.
    SQInteger Len() const;
    SquirrelObject GetDelegate() const;
    bool SetDelegate(const SquirrelObject& delegate);

private:
    void Take(HSQUIRRELVM vm, const HSQOBJECT& object);
    HSQUIRRELVM m_vm = nullptr;
    HSQOBJECT m_object;
};

// ---------------------------------------------------------------------------------------------
// Native call helpers.

// The view a native builds of its call: index 1 is `this`, the first script argument is 2.
// An integer or float argument as an integer (floats truncated, saturating); 0 for other types.
SQInteger ReadScriptInteger(HSQUIRRELVM vm, SQInteger index);

struct NativeArgs {
    explicit NativeArgs(HSQUIRRELVM v) : vm(v), argCount(sq_gettop(v)) {}
    HSQUIRRELVM vm;
    SQInteger argCount;

    // The integer at the index (a float is truncated); 0 past the arguments or for a non-number.
    SQInteger GetInt(SQInteger index) const;
    SQInteger ReturnString(const char* text) const;
    SQInteger ReturnInt(SQInteger value) const;
    SQInteger ReturnBool(bool value) const;
    // The native fails with the message as a script error. Returns the native's result.
    SQInteger RaiseError(const char* message) const;
};

// Sets the VM's last error to the text and returns the failure result of a native. The text is
// copied, never used as a format.
SQInteger RaiseScriptError(HSQUIRRELVM vm, const char* message);
// Formats into the layer's error buffer (at most 257 characters) and raises it. Only for
// formats of this program; outside text goes in as an argument.
SQInteger RaiseScriptErrorF(HSQUIRRELVM vm, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------------------------------------------------------
// Class declarations. The record's address is the class's type tag.

struct ScriptMethodDecl {
    const char* name;  // null ends the array
    SQFUNCTION function;
    SQInteger paramsWithThis;  // the VM's check: `this` included; positive: exact, negative: at least, 0: none
    const char* typemask;      // null: no type check
};

struct ScriptClassDecl {
    const char* name;
    const char* baseClassName;  // null: no base
    const ScriptMethodDecl* methods;
};

inline SQUserPointer ScriptClassTag(const ScriptClassDecl& decl) {
    return (SQUserPointer)&decl;
}

// Installs the class in the VM's root table. False, with the stack as it was, when the base
// class is missing (the VM's last error names it) or the class cannot be made.
bool RegisterClassDecl(HSQUIRRELVM vm, const ScriptClassDecl& decl);

// Adds a named native closure to the table or class at `target`. The parameter check is
// "t|y|x" followed by typemask (so the function works on a table, a class or an instance);
// a typemask beginning with "*" sets no check. False when the mask is too long (the error is
// the VM's last error: "CreateFunction: typeMask string too long.").
bool CreateFunction(const SquirrelObject& target, SQFUNCTION function, const char* name, const char* typemask);

// Leaves a new instance of the root-table class className on the stack, around object, with
// releaseHook called when the instance is collected. No script constructor runs. On failure
// returns false with the stack as it was (also when the name holds something else than a class).
bool NewNativeInstance(HSQUIRRELVM vm, const char* className, SQUserPointer object, SQRELEASEHOOK releaseHook);

// The native object of the instance at index when it carries typeTag (null otherwise).
SQUserPointer GetNativeInstance(HSQUIRRELVM vm, SQInteger index, SQUserPointer typeTag);

// ---------------------------------------------------------------------------------------------
// Integer constants. They are no slots of the root table: a read of a name the root table
// lacks reaches its delegate, which answers from this registry; writing one fails with
// "setVar(): Cannot write to constant: <name>". A root slot of the same name made with "<-"
// shadows the constant in that VM.

// Registers or replaces a constant for every VM (process-wide; fill before VMs are made).
void DefineScriptConstant(SQInteger value, const char* name);
// The value of a registered constant.
bool FindScriptConstantValue(const char* name, SQInteger& value);
// Removes every registered constant (tests).
void ClearScriptConstants();
// Gives the VM's root table the delegate with "_get" and "_set". Done once per VM.
void InstallRootDelegate(HSQUIRRELVM vm);

// ---------------------------------------------------------------------------------------------
// For natives given either a function or its name: the name of the closure at index 2.
// 0 with the name in out, or -1 with the VM's last error "the object is not a nativeclosure".
// out is valid until the next call on the same VM stack.
SQInteger GetFunctionNameArg(HSQUIRRELVM vm, const SQChar** out);
