/*
 * Keeps named values for scripts as text and passes each change on to the clients by datum id.
 * Set, Get, Inc, Dec and Del all cut the name with DatumName before looking it up. Numbers exist
 * only at the edges: Set formats them into text, while Get and the stepping natives parse that
 * text back through ReadDatumNumber. Set and the stepping natives store first and send afterwards,
 * whereas Del sends first.
 */
#include "api/scriptdata_natives.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/native_args.h"
#include "core/containers.h"
#include "net/family_script.h"
#include "script/script_data.h"

namespace {

// The name as the store keeps it: a longer one is cut before the lookup, so a name of more
// than 127 characters finds the datum it made.
std::string_view DatumName(const std::string& name) {
    // The view points into the caller's string, so it must not outlive it; a temporary from
    // NameArg lasts until the end of the lookup expression.
    return std::string_view(name).substr(0, MAX_SCRIPT_DATUM_NAME);
}

std::string NameArg(HSQUIRRELVM vm) {
    const SQChar* text = nullptr;
    if (sq_gettype(vm, 2) == OT_STRING) sq_getstring(vm, 2, &text);
    return text ? text : "";
}

// A value counts as a number when it is an optional "-" and digits and fits 64 bits.
bool ReadDatumNumber(const char* value, int64_t& out) {
    // Empty text is refused here, so an empty datum reads back as a string and cannot be stepped.
    if (!value[0] || !IsNumericText(value)) return false;
    // strtoll leaves errno alone on success, so an old ERANGE would make a good number look too
    // large. "9223372036854775808" is one past the limit, sets ERANGE and stays text.
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(value, &end, 10);
    if (errno == ERANGE || !end || *end) return false;
    out = number;
    return true;
}

SQInteger NativeSetScriptData(HSQUIRRELVM vm) {
    char text[64];
    std::string value;
    switch (sq_gettype(vm, 3)) {
        case OT_STRING: {
            const SQChar* s = nullptr;
            sq_getstring(vm, 3, &s);
            value = s ? s : "";
            break;
        }
        case OT_INTEGER:
            std::snprintf(text, sizeof(text), "%" PRId64, ReadIntArg(vm, 3));
            value = text;
            break;
        case OT_FLOAT:
            // "%f" writes six decimals: 1.5 is stored as "1.500000", which ReadDatumNumber
            // refuses, so Get returns it as a string and Inc and Dec answer false.
            std::snprintf(text, sizeof(text), "%f", ReadFloatArg(vm, 3));
            value = text;
            break;
        default:
            return ReturnBool(vm, false);
    }
    // Copied into a string of its own because creation needs a terminated name, which a cut view
    // does not give.
    const std::string name(DatumName(NameArg(vm)));
    if (CScriptDatum* datum = FindScriptDatum(name)) {
        SetScriptDatumValue(datum, value.c_str());
        SendScriptDataUpdate(datum->id);
        return ReturnBool(vm, true);
    }
    CScriptDatum* datum = CreateScriptDatum(name.c_str(), value.c_str());
    if (!datum) return ReturnBool(vm, false);
    SendScriptDataAdd(datum->id);
    return ReturnBool(vm, true);
}

SQInteger NativeGetScriptData(HSQUIRRELVM vm) {
    const CScriptDatum* datum = FindScriptDatum(DatumName(NameArg(vm)));
    if (!datum) {
        sq_pushnull(vm);
        return 1;
    }
    int64_t number = 0;
    // The stored text alone decides the type, not what the script once passed: "007" set as a
    // string comes back as the integer 7.
    if (ReadDatumNumber(datum->value, number))
        sq_pushinteger(vm, static_cast<SQInteger>(number));
    else
        sq_pushstring(vm, datum->value, -1);
    return 1;
}

// IncScriptData and DecScriptData (name[, step = 1]); a result beyond 64 bits changes nothing.
SQInteger StepScriptData(HSQUIRRELVM vm, bool up) {
    const SQInteger args = ScriptArgCount(vm);
    if (args < 1) return ReturnBool(vm, false);
    std::string name;
    if (!ReadStringArg(vm, 2, name)) return ReturnBool(vm, false);
    CScriptDatum* datum = FindScriptDatum(DatumName(name));
    if (!datum) return ReturnBool(vm, false);
    int64_t step = 1;
    // The count leaves out slot 1, so two arguments put the step at index 3. A step that is not a
    // number, or a call with further arguments, keeps the step of 1.
    if (args == 2) {
        const SQObjectType type = sq_gettype(vm, 3);
        if (type == OT_INTEGER || type == OT_FLOAT) step = ReadIntArg(vm, 3);
    }
    int64_t value = 0;
    if (!ReadDatumNumber(datum->value, value)) return ReturnBool(vm, false);
    int64_t result = 0;
    // The builtins report overflow instead of wrapping: 9223372036854775807 stepped up by 1
    // returns false before anything is stored or sent. A negative step reverses the direction.
    const bool overflow =
        up ? __builtin_add_overflow(value, step, &result) : __builtin_sub_overflow(value, step, &result);
    if (overflow) return ReturnBool(vm, false);
    char text[32];
    std::snprintf(text, sizeof(text), "%" PRId64, result);
    SetScriptDatumValue(datum, text);
    SendScriptDataUpdate(datum->id);
    return ReturnBool(vm, true);
}

SQInteger NativeIncScriptData(HSQUIRRELVM vm) {
    return StepScriptData(vm, true);
}

SQInteger NativeDecScriptData(HSQUIRRELVM vm) {
    return StepScriptData(vm, false);
}

SQInteger NativeDelScriptData(HSQUIRRELVM vm) {
    CScriptDatum* datum = FindScriptDatum(DatumName(NameArg(vm)));
    if (!datum) return ReturnBool(vm, false);
    // The clients hear of it while the datum still exists.
    SendScriptDataDelete(datum->id);
    DeleteScriptDatum(datum);
    return ReturnBool(vm, true);
}

const ScriptNativeDecl kScriptDataNatives[] = {
    {"SetScriptData", NativeSetScriptData, 2, "s."}, {"GetScriptData", NativeGetScriptData, 1, "s"},
    {"IncScriptData", NativeIncScriptData, 0, ""},   {"DecScriptData", NativeDecScriptData, 0, ""},
    {"DelScriptData", NativeDelScriptData, 1, "s"},
};

}  // namespace

const ScriptNativeGroup g_scriptDataNatives = {kScriptDataNatives,
                                               sizeof(kScriptDataNatives) / sizeof(kScriptDataNatives[0])};
