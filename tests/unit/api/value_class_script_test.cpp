// The value classes as scripts see them: constructor forms, member reads and writes, errors.
#include <gtest/gtest.h>

#include "api/native_args.h"
#include "api/native_registry.h"
#include "api/value_classes.h"
#include "script_vm_fixture.h"

namespace {

// Colour arguments as natives take them.
SQInteger ColourSum(HSQUIRRELVM vm) {
    // The record starts zeroed and is handed to GetColourArg to be filled in, so its channels are
    // meaningful only after that call has returned true.
    Colour c{};
    bool isError = false;
    // Two kinds of refusal come back as false. With isError clear, as for null, the script simply
    // receives false; with it set, as for 5, a table or a Vector2D, a script error is raised. The
    // flag has to be tested inside the failure branch, since it tells the two apart. Index 2 is
    // the first script argument because index 1 holds "this".
    if (!GetColourArg(vm, 2, c, isError)) {
        if (isError) return RaiseScriptError(vm, COLOUR_ARG_ERROR);
        return ReturnBool(vm, false);
    }
    // Every channel gets its own group of three decimal digits, so one number shows them all:
    // Colour(1, 2, 3) with alpha 255 gives 1 + 2000 + 3000000 + 255000000000 = 255003002001. The
    // cast widens the alpha product, which would not fit in 32 bits.
    sq_pushinteger(vm, c.r + c.g * 1000 + c.b * 1000000 + static_cast<SQInteger>(c.a) * 1000000000);
    return 1;
}
// Alpha 4 can't come from the script constructor, which sets 255, so reading it back shows that
// PushColour carries over all four channels: 1 + 2 + 3 + 4 is 10, and the instanceof test adds
// 100.
SQInteger MakeTestColour(HSQUIRRELVM vm) {
    PushColour(vm, Colour{1, 2, 3, 4});
    return 1;
}

}  // namespace

TEST(ValueClassScripts, ConstructorsMembersAndErrors) {
    CSnippetVM vm;
    RegisterValueClasses(vm.vm());
    // The flag says whether the snippet should succeed; the text is then its result, or the error
    // when it should fail. Construction narrows and checks types: 300 is 256 + 44 and keeps 44,
    // and 40000 becomes 40000 - 65536 = -25536. Member writes do neither, so 300 and 70000
    // survive, while a string or a bool is stored as 0 without an error.
    const SSnippetCase cases[] = {
        // Colour: three integers, each cut to its low byte, alpha 255.
        {"local c = Colour(300, -1, 2); return c.r + \",\" + c.g + \",\" + c.b + \",\" + c.a", true, "44,255,2,255"},
        {"return Colour(1, 2, 3, 4).a", true, "255"},  // surplus arguments are ignored
        {"return Colour(1.0, 2, 3)", false, "Incorrect function argument"},
        {"return Colour(1, 2)", false, "Incorrect function argument"},
        {"return Colour(1, \"2\", 3)", false, "Incorrect function argument"},
        // VectorScreen: numbers, truncated, through 16 bits.
        {"local v = VectorScreen(40000, 1.9); return v.x + \",\" + v.y", true, "-25536,1"},
        {"return VectorScreen(70000, 0).x", true, "4464"},
        {"return VectorScreen(-2.7, 0).x", true, "-2"},
        {"return VectorScreen(1)", false, "Incorrect function argument"},
        {"return VectorScreen(null, 1)", false, "Incorrect function argument"},
        {"return VectorScreen(1, 2).z", false, "getInstanceVarInfo: Could not retrieve UserData"},
        // Vector2D: numbers as floats.
        {"local v = Vector2D(1, 2); return typeof v.x + \" \" + v.x + \",\" + v.y", true, "float 1,2"},
        {"return Vector2D(1.5, -0.25).y", true, "-0.25"},
        {"return Vector2D(true, 1)", false, "Incorrect function argument"},
        // Member writes store the value unchanged and yield it.
        {"local c = Colour(1, 2, 3); c.r = 300; return c.r", true, "300"},
        {"local c = Colour(1, 2, 3); return (c.g = 7)", true, "7"},
        {"local c = Colour(1, 2, 3); c.b = 2.9; return c.b", true, "2"},
        {"local c = Colour(1, 2, 3); c.a = \"x\"; return c.a", true, "0"},
        {"local c = Colour(1, 2, 3); c.a = true; return c.a", true, "0"},
        {"local v = Vector2D(1, 2); v.y = 5; return typeof v.y + \" \" + v.y", true, "float 5"},
        {"local v = Vector2D(1, 2); v.x = \"s\"; return v.x", true, "0"},
        {"local v = VectorScreen(1, 2); v.y = 70000; return v.y", true, "70000"},
        {"local c = Colour(1, 2, 3); c.q = 1; return c.q", false, "getInstanceVarInfo: Could not retrieve UserData"},
        {"return Colour(1, 2, 3).red", false, "getInstanceVarInfo: Could not retrieve UserData"},
        // Each instance owns its own record.
        {"local a = Colour(1, 2, 3); local b = Colour(4, 5, 6); a.r = 9; return b.r", true, "4"},
        // A script class built on a value class keeps the members.
        {"class Tint extends Colour { constructor() { base.constructor(9, 8, 7) } } return Tint().g", true, "8"},
        // Calling the constructor again refills the same record.
        {"local c = Colour(1, 2, 3); c.constructor(4, 5, 6); return c.r", true, "4"},
    };
    RunSnippetCases(vm, cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(ValueClassScripts, ColourArgumentsAndResults) {
    CSnippetVM vm;
    RegisterValueClasses(vm.vm());
    // The "." mask accepts an argument of any type, so null, 5 and {} get as far as GetColourArg
    // and its own refusals are what the cases see.
    RegisterGlobalNative(vm.vm(), ColourSum, "ColourSum", 1, ".");
    RegisterGlobalNative(vm.vm(), MakeTestColour, "MakeTestColour", 0, "");
    // A channel written as 300 is not narrowed again when a native fetches the colour: the lowest
    // group reads 300 and the sum ends in 2300.
    const SSnippetCase cases[] = {
        {"return ColourSum(Colour(1, 2, 3))", true, "255003002001"},
        {"local c = Colour(1, 2, 3); c.r = 300; return ColourSum(c)", true, "255003002300"},  // as stored
        {"return ColourSum(null)", true, "false"},
        {"return ColourSum(5)", false, "GetInstance: Invalid argument type"},
        {"return ColourSum(Vector2D(1, 2))", false, "GetInstance: Invalid argument type"},
        {"return ColourSum({})", false, "GetInstance: Invalid argument type"},
        {"local c = MakeTestColour(); return c.r + c.g + c.b + c.a + (c instanceof Colour ? 100 : 0)", true, "110"},
    };
    RunSnippetCases(vm, cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(ValueClassScripts, SuccessfulUseLeavesNoLastError) {
    CSnippetVM vm;
    RegisterValueClasses(vm.vm());
    RegisterGlobalNative(vm.vm(), ColourSum, "ColourSum", 1, ".");
    for (const char* code :
         {"return Colour(1, 2, 3).b", "local v = VectorScreen(1, 2); v.y = 3; return v.y",
          "class Tint extends Colour { constructor() { base.constructor(9, 8, 7) } } return Tint().a",
          "return ColourSum(Colour(1, 2, 3))"}) {
        // A last error stays in the VM until it is replaced or reset, so it is cleared before each
        // snippet to keep one result from colouring the next.
        sq_reseterror(vm.vm());
        ASSERT_TRUE(vm.Run(code)) << code << ": " << vm.m_error;
        // Success alone isn't enough here: a lookup that fails inside a native can leave a last
        // error behind although the script carries on and returns normally.
        EXPECT_EQ(vm.LastError(), "") << code;
    }
}
