#pragma once
// Runs snippets inside a loaded script, so natives see their calling script: the result as
// "<type>:<value>" ("null" for null), or "ERR:<message>" for a script error.

#include <squirrel.h>

#include <string>

#include "script/script.h"
#include "unit/script/script_fixture.h"  // LastErrorText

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
