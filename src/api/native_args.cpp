/*
 * Turns Squirrel stack values into C++ values for the natives and reports misuse. The float and
 * bool readers fall back to 0.0 or false and record nothing, while the string reader builds a
 * message from the offending value, records it and leaves the native to decide how to go on.
 * Object arguments are checked by walking the class chain for a type tag. The only state touched
 * is the VM's own stack and last error.
 */
#include "api/native_args.h"

#include <cstdio>

#include "api/value_classes.h"
#include "core/containers.h"

// The result is 64 bits wide and narrowing is left to the caller: a cast to uint8_t turns 257 into
// 1.
int64_t ReadIntArg(HSQUIRRELVM vm, SQInteger index) {
    return ReadScriptInteger(vm, index);
}

double ReadFloatArg(HSQUIRRELVM vm, SQInteger index) {
    switch (sq_gettype(vm, index)) {
        case OT_INTEGER: {
            SQInteger value = 0;
            sq_getinteger(vm, index, &value);
            return static_cast<double>(value);
        }
        case OT_FLOAT: {
            SQFloat value = 0;
            sq_getfloat(vm, index, &value);
            return value;
        }
        default:
            return 0.0;
    }
}

bool ReadBoolArg(HSQUIRRELVM vm, SQInteger index) {
    if (sq_gettype(vm, index) != OT_BOOL) return false;
    SQBool value = SQFalse;
    sq_getbool(vm, index, &value);
    return value == SQTrue;
}

bool ReadStringArg(HSQUIRRELVM vm, SQInteger index, std::string& out) {
    // Cleared first, so a failed read cannot leave the caller's earlier text in out.
    out.clear();
    if (sq_gettype(vm, index) == OT_STRING) {
        const SQChar* text = nullptr;
        sq_getstring(vm, index, &text);
        // Script strings may hold NUL bytes; the wire and the logs see a C string.
        if (text) out = text;
        return true;
    }
    RecordScriptError(vm, NotStringText(vm, index).c_str());
    return false;
}

std::string NotStringText(HSQUIRRELVM vm, SQInteger index) {
    char message[128];
    // The fixed text takes 45 characters and the value at most 50, so 95 plus the terminator fit
    // the buffer.
    std::snprintf(message, sizeof(message), "wrong argument type, expected '%s' got '%.50s'", "string",
                  DescribeScriptValue(vm, index).c_str());
    return message;
}

const char* ScriptTypeName(SQObjectType type) {
    switch (type) {
        case OT_NULL:
            return "null";
        case OT_INTEGER:
            return "integer";
        case OT_FLOAT:
            return "float";
        case OT_BOOL:
            return "bool";
        case OT_STRING:
            return "string";
        case OT_TABLE:
            return "table";
        case OT_ARRAY:
            return "array";
        case OT_USERDATA:
            return "userdata";
        case OT_CLOSURE:
        case OT_NATIVECLOSURE:
        case OT_FUNCPROTO:
            return "function";
        case OT_GENERATOR:
            return "generator";
        case OT_USERPOINTER:
            return "userpointer";
        case OT_THREAD:
            return "thread";
        case OT_CLASS:
            return "class";
        case OT_INSTANCE:
            return "instance";
        case OT_WEAKREF:
            return "weakref";
        case OT_OUTER:
            return "outer";
        default:
            return "unknown";
    }
}

std::string DescribeScriptValue(HSQUIRRELVM vm, SQInteger index) {
    char text[64];
    const SQObjectType type = sq_gettype(vm, index);
    if (type == OT_INTEGER) {
        SQInteger value = 0;
        sq_getinteger(vm, index, &value);
        std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    } else if (type == OT_FLOAT) {
        SQFloat value = 0;
        sq_getfloat(vm, index, &value);
        // With a single-precision SQFloat, 0.1 shows as 0.10000000149012, because the widened
        // value is printed to 14 digits.
        std::snprintf(text, sizeof(text), "%.14g", static_cast<double>(value));
    } else {
        CopyStringBounded(text, ScriptTypeName(type), sizeof(text));
    }
    std::string result = text;
    if (result.size() > 50) result.resize(50);
    return result;
}

void RecordScriptError(HSQUIRRELVM vm, const char* text) {
    // sq_throwerror only sets the last error and returns SQ_ERROR. That result is dropped here, so
    // the call fails only if the native itself returns a negative value.
    sq_throwerror(vm, text);
}

void RecordArgCountError(HSQUIRRELVM vm, const char* nativeName) {
    char message[128];
    std::snprintf(message, sizeof(message), "Error in '%.60s()' - Invalid number of arguments", nativeName);
    RecordScriptError(vm, message);
}

SQUserPointer GetTaggedInstance(HSQUIRRELVM vm, SQInteger index, SQUserPointer typeTag, bool* found) {
    if (found) *found = false;
    if (sq_gettype(vm, index) != OT_INSTANCE) return nullptr;
    const SQInteger top = sq_gettop(vm);
    bool match = false;
    if (SQ_SUCCEEDED(sq_getclass(vm, index))) {
        // Walk from the instance's class through its bases.
        while (sq_gettype(vm, -1) == OT_CLASS) {
            SQUserPointer tag = nullptr;
            if (SQ_SUCCEEDED(sq_gettypetag(vm, -1, &tag)) && tag == typeTag) {
                match = true;
                break;
            }
            // sq_getbase pushes null for a class without a base, which ends the loop through its
            // type test.
            if (SQ_FAILED(sq_getbase(vm, -1))) break;
        }
    }
    // Drops every class pushed by the walk, so a negative index names the same value again below.
    sq_settop(vm, top);
    if (!match) return nullptr;
    if (found) *found = true;
    SQUserPointer up = nullptr;
    // The null tag skips Squirrel's own tag check, since the walk has already matched.
    sq_getinstanceup(vm, index, &up, nullptr);
    return up;
}
