// The one way out of the server: what each leave rule does, the order of the clean-ups, and the
// time-outs that close a stalled connection.
#include "net/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "script/owned_entities.h"
#include "unit/script/script_fixture.h"
#include "world/player_pool.h"

namespace {

// One entry per destroyed entity as "kind/id before" or "kind/id after", written by the hook and
// read by the tests.
std::vector<std::string> g_destroyed;

void RecordDestroy(const ScriptEntityRef& ref) {
    // Whether the leaving player (ID 4) still had his record when the scripts' client entities
    // went: they go first.
    g_destroyed.push_back(std::to_string(ref.kind) + "/" + std::to_string(ref.id) +
                          (LookupPlayer(4) ? " before" : " after"));
}

class Session : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        g_destroyed.clear();
        // Replaces the destroy hook of every owned kind, so entities that exist just as references
        // in a script's list can be let go without a real record behind them.
        for (int k = 0; k < OWNED_KIND_COUNT; ++k) SetOwnedKindHooks((OwnedKind)k, {nullptr, RecordDestroy});
    }
    void TearDown() override {
        // The base tear-down runs while the recording hooks are still in place, so what the
        // scripts let go there meets the same hook; the hooks are cleared afterwards.
        ScriptTest::TearDown();
        for (int k = 0; k < OWNED_KIND_COUNT; ++k) SetOwnedKindHooks((OwnedKind)k, {});
        ReleaseAllPlayers();
    }
    // Reads the whole log file from the fixture's directory; a file that cannot be opened gives an
    // empty text, hence a size of 0.
    std::string ServerLog() {
        std::ifstream in(m_dir + "/ServerLog.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

}  // namespace

TEST_F(Session, EachLeaveRule) {
    // One way of leaving: the reason and rule go into RemovePlayer, and the rest is what console,
    // log file and script must show.
    struct Case {
        const char* label;
        uint8_t reason;
        SLeaveRule rule;
        bool joined;
        const char* line;
        bool logged;
        const char* parts;  // what the script saw of "onPlayerPart"
    };
    // Joining matters for an ended connection, where a player who had not joined raises no event,
    // but not for a removal by script. Kicks and bans appear on the console but not in the log.
    // The digits in the last column are the reasons as the script receives them.
    const Case cases[] = {
        {"closed, joined", PARTREASON_DISCONNECTED, LEAVE_CONNECTION_ENDED, true,
         "CONNECTION: Closed [1.2.3.4] | Index [4]", true, "0;"},
        {"closed before joining: no event", PARTREASON_DISCONNECTED, LEAVE_CONNECTION_ENDED, false,
         "CONNECTION: Closed [1.2.3.4] | Index [4]", true, ""},
        {"lost", PARTREASON_TIMEOUT, LEAVE_CONNECTION_ENDED, true, "CONNECTION: Lost [1.2.3.4] | Index [4]", true,
         "1;"},
        {"crashed", PARTREASON_CRASHED, LEAVE_CRASHED, true, "CONNECTION: Crashed [1.2.3.4] | Index [4]", true, "4;"},
        {"kicked before joining: event all the same", PARTREASON_KICKED, LEAVE_REMOVED_BY_SCRIPT, false,
         "CONNECTION: Kicked [1.2.3.4] | Index [4]", false, "2;"},
        {"banned", PARTREASON_BANNED, LEAVE_REMOVED_BY_SCRIPT, true, "CONNECTION: Banned [1.2.3.4] | Index [4]", false,
         "3;"},
    };
    // Parts() empties the text as it returns it, so a case sees just the events of its own leave.
    CScript* script = Load("part.nut", R"(
        parts <- "";
        function onPlayerPart(player, reason) { parts += reason + ";"; }
        function Parts() { local p = parts; parts = ""; return p; }
    )");
    ASSERT_NE(script, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CPlayerPool* other = AllocatePlayer(1);
        CPlayerPool* leaving = AllocatePlayer(4);
        std::snprintf(leaving->m_addressText, sizeof(leaving->m_addressText), "1.2.3.4");
        leaving->m_joined = c.joined;
        // Without the clean-up on leaving, the next player to get ID 4 would start out ignored by
        // this one.
        other->m_ignores[4] = true;
        // The cases share one log file that keeps growing; the text after this size is what the
        // current case wrote.
        const size_t logBefore = ServerLog().size();

        testing::internal::CaptureStdout();
        RemovePlayer(*leaving, c.reason, c.rule);
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        const std::string log = ServerLog().substr(logBefore);
        const std::string logLine = std::string("[CONNECTION] ") + (c.line + std::strlen("CONNECTION: "));
        EXPECT_EQ(log.find(logLine) != std::string::npos, c.logged) << log;
        EXPECT_EQ(CallText(script, "Parts"), c.parts);
        EXPECT_EQ(LookupPlayer(4), nullptr);
        EXPECT_FALSE(other->m_ignores[4]);  // the player kind's clean-up for his ID
        // Frees ID 1 as well, so the next round can allocate both players again.
        ReleaseAllPlayers();
    }
}

TEST_F(Session, ScriptsClientEntitiesGoBeforeTheRecord) {
    CScript* a = Load("a.nut", "");
    ASSERT_NE(a, nullptr);
    // The last value of the reference is the player the entity was made for, 4 here; the vehicle's
    // -1 ties it to no player, so it must survive the leave.
    a->Owned()->Add(OWNED_SPHERE, {SCRIPT_ENTITY_SPHERE, 1, 4});
    a->Owned()->Add(OWNED_SPHERE, {SCRIPT_ENTITY_SPHERE, 2, 5});  // another player's: stays
    a->Owned()->Add(OWNED_VEHICLE, {SCRIPT_ENTITY_VEHICLE, 3, -1});
    CPlayerPool* leaving = AllocatePlayer(4);
    testing::internal::CaptureStdout();
    RemovePlayer(*leaving, PARTREASON_DISCONNECTED, LEAVE_CONNECTION_ENDED);
    testing::internal::GetCapturedStdout();
    // One sphere goes, and its entry ends in "before": player 4 could still be looked up at that
    // moment.
    EXPECT_EQ(g_destroyed, std::vector<std::string>({"10/1 before"}));
    EXPECT_EQ(a->Owned()->Count(OWNED_SPHERE), 1u);
    EXPECT_EQ(a->Owned()->Count(OWNED_VEHICLE), 1u);
}

// A call frame that holds him keeps his memory; the table lets go at once.
TEST_F(Session, RecordOutlivesTheLeaveWhileHeld) {
    CPlayerPool* leaving = AllocatePlayer(4);
    // This second reference stands for a caller still using the record. The leave drops the
    // table's own, so the count ends at 1 and the Release below is the last; the pointer must not
    // be used after it.
    leaving->AddRef();
    testing::internal::CaptureStdout();
    RemovePlayer(*leaving, PARTREASON_KICKED, LEAVE_REMOVED_BY_SCRIPT);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(LookupPlayer(4), nullptr);
    EXPECT_TRUE(leaving->m_closing);
    EXPECT_EQ(leaving->RefCount(), 1);
    leaving->Release();
}

TEST_F(Session, TimeoutsExamineOnlyTheFirstSetFlag) {
    struct Case {
        const char* label;
        uint8_t flags;
        // How long ago each time lies, in ms. They are subtracted from the current clock when the
        // case runs.
        uint64_t connectAgo, acceptAgo, memoryAgo;
        uint8_t flagsAfter;
        const char* line;  // expected console text, or null for none
    };
    // The flags are examined in the order connecting, CRC, files, memory, and one is dealt with
    // per call. In the third case both checks are overdue, yet just the CRC flag is cleared. The
    // case that must not fire has 100 ms to spare, since the clock runs on between the set-up and
    // the call.
    const Case cases[] = {
        {"connect time-out", PLAYER_CONNECTING, 2500, 0, 0, 0, "TIMEOUT: Timed-out waiting for join packet | Index: 4"},
        {"connect not yet", PLAYER_CONNECTING, 2400, 0, 0, PLAYER_CONNECTING, nullptr},
        {"crc time-out first", PLAYER_CRC_PENDING | PLAYER_FILES_PENDING, 0, 20000, 0, PLAYER_FILES_PENDING,
         "CRC CHECK: CRC check on Tester timed-out | Index: 4"},
        {"files time-out", PLAYER_FILES_PENDING, 0, 20001, 0, 0,
         "MEMORY CHECK: MEMORY check on Tester timed-out | Index: 4"},
        {"memory reply time-out", PLAYER_MEMORY_PENDING, 0, 0, 10000, 0,
         "MEMORY CHECK: MEMORY check on Tester timed-out | Index: 4"},
        {"earlier flag not due hides a due one", PLAYER_CONNECTING | PLAYER_CRC_PENDING, 100, 60000, 0,
         PLAYER_CONNECTING | PLAYER_CRC_PENDING, nullptr},
        {"no flags", 0, 99999, 99999, 99999, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CPlayerPool* p = AllocatePlayer(4);
        p->SetName("Tester");
        const uint64_t now = qf::GetTimeMs();
        p->m_connectTime = now - c.connectAgo;
        p->m_acceptTime = now - c.acceptAgo;
        p->m_memoryCheckTime = now - c.memoryAgo;
        p->m_flags = c.flags;
        testing::internal::CaptureStdout();
        ProcessPlayerTimeouts();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(p->m_flags, c.flagsAfter);
        if (c.line)
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        else
            EXPECT_EQ(out, "");
        EXPECT_EQ(LookupPlayer(4), p);  // the record stays until the network reports the close
        // Makes ID 4 free for the next case.
        DeletePlayer(p);
    }
}

// A player closed by a time-out (or a kick) waits for the network's close event: the checks
// still pending on his record say nothing more.
TEST_F(Session, TimeoutsSkipClosingRecords) {
    for (bool kickedFirst : {false, true}) {
        SCOPED_TRACE(kickedFirst ? "kicked" : "timed out");
        CPlayerPool* p = AllocatePlayer(4);
        p->SetName("Tester");
        const uint64_t now = qf::GetTimeMs();
        p->m_acceptTime = now - 60000;
        p->m_memoryCheckTime = now - 60000;
        // With 60 seconds gone, all three checks are overdue. The first call reports the CRC check
        // and marks the record as closing; the calls after it would reach the files and memory
        // checks if closing records were not skipped.
        p->m_flags = PLAYER_CRC_PENDING | PLAYER_FILES_PENDING | PLAYER_MEMORY_PENDING;
        p->m_closing = kickedFirst;
        testing::internal::CaptureStdout();
        // Three calls, one for each pending flag.
        for (int tick = 0; tick < 3; ++tick) ProcessPlayerTimeouts();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("CRC CHECK") != std::string::npos, !kickedFirst) << out;
        EXPECT_EQ(out.find("MEMORY CHECK"), std::string::npos) << out;
        DeletePlayer(p);
    }
}

TEST_F(Session, MemoryRecheckRestartsTheRefreshTime) {
    CPlayerPool* p = AllocatePlayer(0);
    const uint64_t created = p->m_refreshTime;
    ProcessPlayerTimeouts();
    EXPECT_EQ(p->m_refreshTime, created);
    // Set back by 30000 ms the recheck is due, and the time restarts from the current clock.
    // Before that, a call on a new record leaves it alone.
    p->m_refreshTime = created - 30000;
    ProcessPlayerTimeouts();
    EXPECT_GE(p->m_refreshTime, created);
}
