/*
 * Registers small natives in a script VM and checks what happens to right and wrong arguments on
 * the way in. Rows with a parameter count of 0 and an empty mask let any call through, so the
 * argument readers inside the native decide. Rows with a count and a mask are refused before the
 * native runs. Snippets call the natives by name, and the tests compare the result, the raised
 * error or the error recorded in the VM.
 */
#include "api/native_registry.h"

#include <gtest/gtest.h>

#include "api/native_args.h"
#include "script_vm_fixture.h"

namespace {

// Echo natives for the argument rules every native follows.
SQInteger EchoInt(HSQUIRRELVM vm) {
    // Stack slot 1 holds the call's this object, so the first script argument is at index 2.
    sq_pushinteger(vm, ReadIntArg(vm, 2));
    return 1;
}
SQInteger EchoFloat(HSQUIRRELVM vm) {
    sq_pushfloat(vm, static_cast<SQFloat>(ReadFloatArg(vm, 2)));
    return 1;
}
SQInteger EchoBool(HSQUIRRELVM vm) {
    return ReturnBool(vm, ReadBoolArg(vm, 2));
}
SQInteger EchoString(HSQUIRRELVM vm) {
    std::string text;
    // A failed read has already recorded its error text, so the native only has to return false
    // and the script goes on.
    if (!ReadStringArg(vm, 2, text)) return ReturnBool(vm, false);
    sq_pushstring(vm, text.c_str(), -1);
    return 1;
}
SQInteger CountArgs(HSQUIRRELVM vm) {
    // The count leaves out the this object: CountArgs(1, 2) gives 2 and passes, and a third
    // argument is refused.
    if (ScriptArgCount(vm) > 2) {
        RecordArgCountError(vm, "CountArgs");
        return ReturnBool(vm, false);
    }
    sq_pushinteger(vm, ScriptArgCount(vm));
    return 1;
}
SQInteger Fails(HSQUIRRELVM vm) {
    // A raised error ends the snippet unless it is caught, unlike the recorded errors above, which
    // leave the call successful.
    return RaiseScriptError(vm, "invalid instance type");
}

// EchoString and CountArgs are registered both unchecked and checked, to compare the two paths. In
// a mask, | joins alternatives for one parameter, so "s|in" takes a string or an integer first and
// then any number.
const ScriptNativeDecl kRows[] = {
    {"EchoInt", EchoInt, 0, ""},           {"EchoFloat", EchoFloat, 0, ""},       {"EchoBool", EchoBool, 0, ""},
    {"EchoString", EchoString, 0, ""},     {"CountArgs", CountArgs, 0, ""},       {"Fails", Fails, 0, ""},
    {"CheckedString", EchoString, 1, "s"}, {"CheckedPair", CountArgs, 2, "s|in"},
};

}  // namespace

TEST(NativeRegistration, ChecksAndArgumentRules) {
    CSnippetVM vm;
    RegisterNativeGroup(vm.vm(), ScriptNativeGroup{kRows, sizeof(kRows) / sizeof(kRows[0])});
    // Registration must leave the stack as it found it.
    ASSERT_EQ(sq_gettop(vm.vm()), 0);

    struct Case {
        const char* code;
        bool ok;
        const char* text;       // result, or the script error
        const char* lastError;  // recorded error after a successful call; null: not checked
    } cases[] = {
        {"return EchoInt(7)", true, "7", nullptr},
        {"return EchoInt(-2.9)", true, "-2", nullptr},  // truncated toward zero
        {"return EchoInt(\"5\")", true, "0", nullptr},
        {"return EchoInt()", true, "0", nullptr},
        {"return EchoFloat(3)", true, "3", nullptr},
        {"return EchoFloat(null)", true, "0", nullptr},
        {"return EchoBool(true)", true, "true", nullptr},
        {"return EchoBool(1)", true, "false", nullptr},  // only the bool true is true
        {"return EchoString(\"abc\")", true, "abc", nullptr},
        {"return EchoString(3)", true, "false", "wrong argument type, expected 'string' got '3'"},
        {"return EchoString(1.5)", true, "false", "wrong argument type, expected 'string' got '1.5'"},
        {"return EchoString([])", true, "false", "wrong argument type, expected 'string' got 'array'"},
        {"return EchoString(null)", true, "false", "wrong argument type, expected 'string' got 'null'"},
        {"return CountArgs(1, 2)", true, "2", nullptr},
        {"return CountArgs(1, 2, 3)", true, "false", "Error in 'CountArgs()' - Invalid number of arguments"},
        {"return Fails()", false, "invalid instance type", nullptr},
        {"return CheckedString(\"x\")", true, "x", nullptr},
        {"return CheckedString(5)", false, "parameter 1 has an invalid type 'integer' ; expected: 'string'", nullptr},
        {"return CheckedString(\"a\", \"b\")", false, "wrong number of parameters", nullptr},
        {"return CheckedPair(\"a\", 2)", true, "2", nullptr},
        {"return CheckedPair(\"a\", 2.5)", true, "2", nullptr},
        {"return CheckedPair(\"a\", \"b\")", false,
         "parameter 2 has an invalid type 'string' ; expected: 'integer|float'", nullptr},
    };
    for (const Case& c : cases) {
        const bool ok = vm.Run(c.code);
        EXPECT_EQ(ok, c.ok) << c.code << " error: " << vm.m_error;
        EXPECT_EQ(ok ? vm.m_result : vm.m_error, c.text) << c.code;
        if (c.lastError) EXPECT_EQ(vm.LastError(), c.lastError) << c.code;
        // One VM serves all rows, so a value left behind, also by a failed call, would pile up
        // under the later ones.
        EXPECT_EQ(sq_gettop(vm.vm()), 0) << c.code;
    }
}

// The script finds the native through a table slot, but getinfos reads the name stored in the
// closure itself, which registration has to set separately.
TEST(NativeRegistration, ClosureCarriesItsName) {
    CSnippetVM vm;
    RegisterGlobalNative(vm.vm(), EchoInt, "EchoInt", 0, "");
    ASSERT_TRUE(vm.Run("return EchoInt.getinfos().name"));
    EXPECT_EQ(vm.m_result, "EchoInt");
}
