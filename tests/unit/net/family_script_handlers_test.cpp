// Family 136 from the clients: calls of script functions in real script VMs, through the
// dispatcher with the real row, for a joined and a merely accepted sender.
#include "net/family_script_handlers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../script/script_fixture.h"
#include "api/script_api.h"
#include "net/dispatch.h"
#include "script/remote_funcs.h"
#include "unit/net/wire_helpers.h"
#include "world/player_pool.h"

namespace {

// Every call of f or g appends "<name>(<args>)".
const char* const RECORDER = R"nut(
out <- "";
function Show(v) {
  if (v == null) return "null";
  if (typeof v == "Player") return "P" + v.ID;
  if (typeof v == "Vector") return "Vector:" + v.Length();
  return typeof v + ":" + v.tostring();
}
function f(...) {
  out += "f(";
  foreach (i, v in vargv) out += (i ? "," : "") + Show(v);
  out += ")";
}
function g() { out += "g()"; }
function Log() { local o = out; out = ""; return o; }
)nut";

// Each test starts with a fresh script that holds the recorder, one function opened to clients,
// and player 3 both accepted and joined. The tests change one thing at a time from this state and
// compare the text that Call returns.
class ClientCallTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();
        ClearFamilyHandlers();
        RegisterScriptMessageHandlers();
        WriteFile("Scripts/t/main.nut", RECORDER);
        m_script = CreateScript("Scripts/t/main.nut");
        ASSERT_NE(m_script, nullptr);
        // The null check above comes first, so the list never takes in a null script.
        m_scripts.push_back(m_script);
        // Only f is added. g exists in the same script but stays out, which lets a test tell
        // "unknown" from "not callable by clients".
        ASSERT_TRUE(m_script->RemoteFuncs()->Add("f"));
        // The tag 5 rows depend on this ID: 3 resolves and shows as P3, while 9 has no player and
        // becomes null.
        m_player = AllocatePlayer(3);
        ASSERT_NE(m_player, nullptr);
        m_player->m_accepted = true;
        m_player->m_joined = true;
    }
    void TearDown() override {
        // What this fixture set up goes first, and the base fixture is taken down last, the
        // reverse of SetUp.
        ClearFamilyHandlers();
        ReleaseAllPlayers();
        ScriptTest::TearDown();
    }
    // A call of `function` in `script`; `args` writes the count and the arguments.
    std::string Call(const char* script, const char* function, const std::function<void(CBitWriter&)>& args,
                     bool named = true) {
        CBitWriter w;
        w.WriteUInt8(ID_SCRIPT_MESSAGE);
        w.WriteC8(0);
        // This bit says whether a script name follows. With `named` false both names are still
        // written, so the bit is the sole difference from a good call.
        w.WriteBit(named);
        w.WriteString(script, 128);
        w.WriteString(function, 128);
        args(w);
        DispatchFrom(*m_player, w);
        // Log returns the record and empties it, so each result covers one message and "" means
        // that nothing ran. The call must therefore have run by the time DispatchFrom returns.
        return CallText(m_script, "Log");
    }
    CScript* m_script = nullptr;
    CPlayerPool* m_player = nullptr;
};

// Writes a list of one argument: the count 1, the tag, then whatever `value` packs for that tag.
// Tags 0 and 12 are passed an empty `value` because they carry no data.
void OneArg(CBitWriter& w, uint8_t tag, const std::function<void(CBitWriter&)>& value) {
    w.WriteCompactUInt(1);
    w.WriteC8(tag);
    value(w);
}

}  // namespace

// Each row sends one tagged argument and compares what the script saw. An empty string and an ID
// that names nothing both reach the script as null, and the call still runs.
TEST_F(ClientCallTest, ArgumentTags) {
    struct Case {
        uint8_t tag;
        std::function<void(CBitWriter&)> value;
        const char* shown;
    } cases[] = {
        {0, [](CBitWriter&) {}, "f(null)"},
        {1, [](CBitWriter& w) { w.WriteInt32(-7); }, "f(integer:-7)"},
        {2, [](CBitWriter& w) { w.WriteFloat(1.5f); }, "f(float:1.5)"},
        {3, [](CBitWriter& w) { w.WriteString("hi", 128); }, "f(string:hi)"},
        {3, [](CBitWriter& w) { w.WriteString("", 128); }, "f(null)"},
        {4, [](CBitWriter& w) { w.WriteBit(true); }, "f(bool:true)"},
        {5, [](CBitWriter& w) { w.WriteC8(3); }, "f(P3)"},
        {5, [](CBitWriter& w) { w.WriteC8(9); }, "f(null)"},
        {6, [](CBitWriter& w) { w.WriteCompactId(0); }, "f(null)"},
        {7, [](CBitWriter& w) { w.WriteCompactId(0); }, "f(null)"},
        {8, [](CBitWriter& w) { w.WriteCompactId(0); }, "f(null)"},
        {9, [](CBitWriter& w) { w.WriteCompactId(0); }, "f(null)"},
        {10, [](CBitWriter& w) { w.WriteCompactId(0); }, "f(null)"},
        {11, [](CBitWriter& w) { w.WriteVector(0.0f, 0.0f, 2.0f); }, "f(Vector:2)"},
        {12, [](CBitWriter&) {}, "f()"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call("t/main.nut", "f", [&](CBitWriter& w) { OneArg(w, c.tag, c.value); }), c.shown) << int(c.tag);

    // Tag 12 reads nothing: the integer after it is the next argument.
    EXPECT_EQ(Call("t/main.nut", "f",
                   [](CBitWriter& w) {
                       // The count covers tags, not delivered arguments: two tags are announced
                       // here, and f receives one.
                       w.WriteCompactUInt(2);
                       w.WriteC8(12);
                       w.WriteC8(1);
                       w.WriteInt32(5);
                   }),
              "f(integer:5)");
    // Arguments past the end arrive as null.
    EXPECT_EQ(Call("t/main.nut", "f", [](CBitWriter& w) { w.WriteCompactUInt(2); }), "f(null,null)");
}

TEST_F(ClientCallTest, WhatRunsNothing) {
    // An empty argument list is valid, so the refusals below come from the names, the bit or the
    // sender.
    auto none = [](CBitWriter& w) { w.WriteCompactUInt(0); };
    // The baseline: it shows that the fixture works, without which the empty results below would
    // prove nothing.
    EXPECT_EQ(Call("t/main.nut", "f", none), "f()");
    EXPECT_EQ(Call("t/main.nut", "g", none), "");  // not registered for clients
    EXPECT_EQ(Call("t/main.nut", "F", none), "");  // letter case counts
    EXPECT_EQ(Call("T/main.nut", "f", none), "");
    EXPECT_EQ(Call("t/main.nu", "f", none), "");  // compared whole
    // The script is addressed without the leading "Scripts/", although CreateScript was given the
    // full path.
    EXPECT_EQ(Call("Scripts/t/main.nut", "f", none), "");
    EXPECT_EQ(Call("t/other.nut", "f", none), "");  // not loaded
    EXPECT_EQ(Call("", "f", none), "");
    EXPECT_EQ(Call("t/main.nut", "", none), "");
    EXPECT_EQ(Call("t/main.nut", "f", none, false), "");
    // 65 is one above the largest accepted count, and 4294967295 is the largest uint32.
    for (uint32_t count : {65u, 4294967295u}) {
        EXPECT_EQ(Call("t/main.nut", "f",
                       [count](CBitWriter& w) {
                           w.WriteCompactUInt(count);
                           // 70 null tags are more than enough for a count of 65, so that refusal
                           // is due to the count and not to missing data.
                           for (int i = 0; i < 70; ++i) w.WriteC8(0);
                       }),
                  "")
            << count;
    }
    EXPECT_EQ(Call("t/main.nut", "f",
                   [](CBitWriter& w) {
                       // 64 is still accepted. The first 12 characters, "f(bool:false", are enough
                       // to show that the call ran and its first argument was read.
                       w.WriteCompactUInt(64);
                       for (int i = 0; i < 64; ++i) w.WriteC8(4), w.WriteBit(i == 63);
                   })
                  .substr(0, 12),
              "f(bool:false");
    // Only a joined sender calls.
    m_player->m_joined = false;
    // m_accepted stays true, so being accepted is not enough. The same message works again once
    // m_joined is restored.
    EXPECT_EQ(Call("t/main.nut", "f", none), "");
    m_player->m_joined = true;
    EXPECT_EQ(Call("t/main.nut", "f", none), "f()");
}
