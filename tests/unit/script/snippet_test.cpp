// Script snippets run in a real VM: the binding layer's texts and the library changes.
#include <string>

#include "script/binding.h"
#include "script_fixture.h"

namespace {

struct Snippet {
    const char* name;
    const char* body;  // the body of a function whose result is compared as text
    const char* expected;
};

// Each body runs inside the try block of test(), which adds the "ERR:" prefix to whatever is
// thrown; the rest of the text is the host's or the library's message. Entries may change globals,
// as the one that overwrites Widget does, because each runs in a script of its own.
const Snippet kSnippets[] = {
    // Binding layer: unknown globals, constants, classes.
    {"unknown global", "return unknownName;", "ERR:getVarInfo: Could not retrieve UserData"},
    {"constant read", "return MAX_PLAYERS;", "128"},
    {"constant write", "MAX_PLAYERS = 5; return 1;", "ERR:setVar(): Cannot write to constant: MAX_PLAYERS"},
    {"constant is no root slot", "return (\"MAX_PLAYERS\" in getroottable());", "false"},
    {"constant not iterated", "foreach (k, v in getroottable()) if (k == \"MAX_PLAYERS\") return k; return \"none\";",
     "none"},
    {"new slot shadows constant", "::MAX_PLAYERS <- 7; return MAX_PLAYERS;", "7"},
    {"unknown global write", "undefinedThing = 3; return 1;", "ERR:getVarInfo: Could not retrieve UserData"},
    {"native instance", "return makeWidget(42).value();", "42"},
    {"class type tag", "return typeof makeWidget(1);", "instance"},
    {"class method checks self", "return Widget.value.call(5);",
     "ERR:parameter 0 has an invalid type 'integer' ; expected: 'instance'"},
    {"class overwritten", "::Widget <- 3; return makeWidget(1);", "null"},
    {"function name of closure", "return fname(test);", "test"},
    {"function name of native", "return fname(print);", "print"},
    {"function name of non-function", "return fname(5);", "ERR:the object is not a nativeclosure"},
    // Library changes.
    {"sqrtf equals sqrt", "return sqrtf(2) == sqrt(2);", "true"},
    {"sqrtf of integer is float", "return typeof sqrtf(9) + sqrtf(9);", "float3"},
    {"sqrtf wants a number", "return sqrtf(\"x\");",
     "ERR:parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
    {"system absent", "return (\"system\" in getroottable());", "false"},
    {"getenv absent", "return (\"getenv\" in getroottable());", "false"},
    {"remove absent", "return (\"remove\" in getroottable());", "false"},
    {"rename absent", "return (\"rename\" in getroottable());", "false"},
    {"time and date kept", "return (typeof time()) + (typeof date()) + (typeof clock());", "integertablefloat"},
    {"blob line ends", "return lines(bytes([97, 98, 13, 10, 99, 100]));", "ab|cd|null"},
    {"blob empty lines read as null", "return lines(bytes([10, 10, 120]));", "null|null|x"},
    {"blob lone carriage return eats a byte", "return lines(bytes([97, 13, 98, 99]));", "a|c|null"},
    {"blob without line end", "return lines(bytes([104, 105]));", "hi|null|null"},
    {"readline on no stream", "return blob.readline.call(makeWidget(1));", "ERR:invalid type tag"},
    {"readline takes no argument", "return bytes([1]).readline(1);", "ERR:wrong number of parameters"},
    {"file lines", "local f = file(\"lines.txt\", \"rb\"); local r = lines(f); f.close(); return r;", "one|two|three"},
    {"format visible in calls", "return format(\"%d\", 5);", "5"},
    {"top level saw no string library", "return formatAtTop;", "false"},
};

// Compiled ahead of each snippet. formatAtTop is filled in by top-level code, so it records that
// format was not there yet, although functions called later can use it. bytes seeks back to 0,
// since reading would otherwise start after the last byte written. lines makes exactly three reads
// and shows null as text: bytes 97, 13, 98, 99 give "a|c|null", because the carriage return ends
// the line and takes the next byte with it.
const char* kHelpers =
    "formatAtTop <- (\"format\" in getroottable());\n"
    "function bytes(list) { local b = blob(); foreach (c in list) b.writen(c, 'b'); b.seek(0); return b; }\n"
    "function lines(s) { local out = []; for (local i = 0; i < 3; ++i) { local l = s.readline();"
    " out.append(l == null ? \"null\" : l); } return out[0] + \"|\" + out[1] + \"|\" + out[2]; }\n";

class SnippetTest : public ScriptTest {};

TEST_F(SnippetTest, SnippetsGiveTheirResults) {
    // The constant is defined before the scripts load, and TearDown clears it again.
    DefineScriptConstant(128, "MAX_PLAYERS");
    // Two kinds of line end and a last line with none, so one file covers all three cases.
    WriteFile("lines.txt", "one\r\ntwo\nthree");
    for (const Snippet& s : kSnippets) {
        std::string source =
            std::string(kHelpers) + "function test() { try { " + s.body + " } catch (e) { return \"ERR:\" + e; } }\n";
        CScript* script = Load(std::string("snippet.nut"), source);
        ASSERT_NE(script->VM(), nullptr);
        SQInteger top = sq_gettop(script->VM());
        EXPECT_EQ(CallText(script, "test"), s.expected) << s.name;
        // The stack must be back at its old height even when the snippet threw.
        EXPECT_EQ(sq_gettop(script->VM()), top) << s.name;
        DeleteScript(script);
        // Load also stored this pointer in m_scripts. It has to go together with the deletion, or
        // TearDown would delete the script a second time.
        m_scripts.pop_back();
    }
}

// Puts two facts into one number: the argument count, this included, times 100, plus the first
// script argument as an integer. plain() gives 1 * 100 + 0 = 100, and number(7.9) gives 2 * 100 +
// 7 = 207.
SQInteger ArgumentCount(HSQUIRRELVM v) {
    NativeArgs args(v);
    return args.ReturnInt(args.argCount * 100 + args.GetInt(2));
}

TEST_F(SnippetTest, CreateFunctionMasks) {
    // The code is compiled and called inside the try, so a failed parameter check comes back as
    // text that the table can compare.
    CScript* s = Load("f.nut",
                      "function run(code) { try { return compilestring(code)().tostring(); }"
                      " catch (e) { return \"ERR:\" + e; } }\n");
    HSQUIRRELVM vm = s->VM();
    sq_pushroottable(vm);
    // The object keeps its own hold on the root table, so the stack slot can be popped at once. As
    // a local it is released before TearDown closes the VM.
    SquirrelObject root(vm, -1);
    sq_pop(vm, 1);
    // A null mask allows no script arguments, "n" takes one integer or float, and "*" takes any
    // number of any type.
    ASSERT_TRUE(CreateFunction(root, ArgumentCount, "plain", nullptr));
    ASSERT_TRUE(CreateFunction(root, ArgumentCount, "number", "n"));
    ASSERT_TRUE(CreateFunction(root, ArgumentCount, "any", "*"));
    // A mask of 60 characters is refused, and the function is not added to the root table either,
    // as the last case confirms.
    EXPECT_FALSE(CreateFunction(root, ArgumentCount, "long", std::string(60, 'i').c_str()));
    struct Case {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return plain();", "100"},
        {"return plain(1);", "ERR:wrong number of parameters"},
        {"return number(7.9);", "207"},  // a float is truncated
        {"return number(\"x\");", "ERR:parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
        {"return any(\"x\", 3, 4);", "400"},  // not a number: 0
        {"return (\"long\" in getroottable());", "false"},
    };
    for (const Case& c : cases) {
        s->BeginCall("run");
        s->PushString(c.code);
        EXPECT_EQ(std::string(s->EndCallResult().value.s), c.expected) << c.code;
    }
}

// Covers both ways a class lookup can fail: the name holds something that is not a class, or it
// does not exist. Callers such as makeWidget push their own value after a failure, so a leftover
// on the stack would upset them.
TEST_F(SnippetTest, NewNativeInstanceFailureLeavesStack) {
    CScript* script = Load("s.nut", "::Widget <- 3;\n");
    HSQUIRRELVM vm = script->VM();
    SQInteger top = sq_gettop(vm);
    EXPECT_FALSE(NewNativeInstance(vm, "Widget", nullptr, nullptr));
    EXPECT_FALSE(NewNativeInstance(vm, "NoSuchClass", nullptr, nullptr));
    EXPECT_EQ(sq_gettop(vm), top);
}

// A class whose base is not registered must be refused as a whole, with the stack unchanged, and
// not created without its base.
TEST_F(SnippetTest, MissingBaseClassIsRefused) {
    CScript* script = Load("s.nut", "");
    static const ScriptMethodDecl kNone[] = {{nullptr, nullptr, 0, nullptr}};
    static const ScriptClassDecl kOrphan = {"Orphan", "NoBase", kNone};
    SQInteger top = sq_gettop(script->VM());
    EXPECT_FALSE(RegisterClassDecl(script->VM(), kOrphan));
    EXPECT_EQ(sq_gettop(script->VM()), top);
}

TEST_F(SnippetTest, HeldValuesAreReleasedInTheirOwnVM) {
    CScript* a = Load("a.nut", "");
    CScript* b = Load("b.nut", "");
    SquirrelObject table = SquirrelObject::NewTable(a->VM());
    ASSERT_TRUE(table.SetValue("x", 5));
    {
        // Another VM current while copies come and go must not touch a's references.
        SelectVM(b->VM());
        SquirrelObject copy = table;
        EXPECT_EQ(copy.GetValue("x").Type(), OT_INTEGER);
        // One reference is for table and one for copy. The count falls back to 1 after the block,
        // which shows that the release reached VM a.
        EXPECT_EQ(sq_getrefcount(a->VM(), const_cast<HSQOBJECT*>(&table.Handle())), 2u);
    }
    EXPECT_EQ(sq_getrefcount(a->VM(), const_cast<HSQOBJECT*>(&table.Handle())), 1u);
    EXPECT_EQ(table.Len(), 1);
    table.Reset();
    EXPECT_TRUE(table.IsNull());
}

}  // namespace
