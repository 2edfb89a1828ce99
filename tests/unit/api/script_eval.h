#pragma once
// Runs snippets inside a loaded script, so natives see their calling script: the result as
// "<type>:<value>" ("null" for null), or "ERR:<message>" for a script error.

#include <squirrel.h>

#include <string>

#include "script/script.h"

// The script source that defines Eval; append the test's own functions after it.
constexpr const char* EVAL_SCRIPT_SOURCE = R"(
function Eval(code) {
    try {
        local r = compilestring(code)();
        return r == null ? "null" : typeof r + ":" + r;
    } catch (e) {
        return "ERR:" + e;
    }
}
)";

inline std::string Eval(CScript* script, const std::string& code) {
    if (!script || !script->BeginCall("Eval")) return "<no Eval>";
    script->PushString(code.c_str());
    CScriptVariant r = script->EndCallResult();
    return r.type == SCRIPT_ARG_STRING ? r.value.s : "<not a string>";
}

// The VM's last error as text, "" when it is not a string.
inline std::string LastErrorText(CScript* script) {
    HSQUIRRELVM vm = script->VM();
    sq_getlasterror(vm);
    const SQChar* text = nullptr;
    std::string out;
    if (sq_gettype(vm, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, -1, &text)) && text) out = text;
    sq_pop(vm, 1);
    return out;
}
