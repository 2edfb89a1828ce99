#pragma once
// Reading script arguments and reporting misuse, the same way in every native.
//
// Stack index 1 is `this` (the root table for a global native, `self` for a method); the
// first script argument is index 2. Thread: the thread running the calling script.

#include <squirrel.h>

#include <cstdint>
#include <string>

#include "script/binding.h"

// Script arguments of the current call, `this` not counted.
inline SQInteger ScriptArgCount(HSQUIRRELVM vm) {
    return sq_gettop(vm) - 1;
}

// An integer, or a float truncated toward zero; anything else reads as 0.
int64_t ReadIntArg(HSQUIRRELVM vm, SQInteger index);
// A float, or an integer converted; anything else reads as 0.0.
double ReadFloatArg(HSQUIRRELVM vm, SQInteger index);
// True only for the bool true (the integer 1 reads as false).
bool ReadBoolArg(HSQUIRRELVM vm, SQInteger index);
// The string at index. Any other value records "wrong argument type, expected 'string' got
// '<value>'" as the VM's last error and gives false with out empty.
bool ReadStringArg(HSQUIRRELVM vm, SQInteger index, std::string& out);

// The value as the wrong-type text shows it: an integer by "%d", a float by "%.14g",
// anything else by its type name; at most 50 characters.
std::string DescribeScriptValue(HSQUIRRELVM vm, SQInteger index);
// "wrong argument type, expected 'string' got '<value>'" for the value at index.
std::string NotStringText(HSQUIRRELVM vm, SQInteger index);
const char* ScriptTypeName(SQObjectType type);

// Script error: `return RaiseScriptError(vm, "...")` (script/binding.h) fails the call with
// the text, which the calling script sees as an error.
// Recorded error: text becomes the VM's last error and the script goes on.
void RecordScriptError(HSQUIRRELVM vm, const char* text);
// Records "Error in '<name>()' - Invalid number of arguments".
void RecordArgCountError(HSQUIRRELVM vm, const char* nativeName);

// The native object of the instance at index when its class, or a base of it, carries
// typeTag; null otherwise (also for an instance without an object: check found). Unlike
// sq_getinstanceup with a tag, a mismatch leaves the VM's last error alone.
SQUserPointer GetTaggedInstance(HSQUIRRELVM vm, SQInteger index, SQUserPointer typeTag, bool* found = nullptr);

// Push a result and return the native's result count.
inline SQInteger ReturnBool(HSQUIRRELVM vm, bool value) {
    sq_pushbool(vm, value ? SQTrue : SQFalse);
    return 1;
}
