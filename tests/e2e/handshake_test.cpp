/*
 * Runs the real server process and plays clients against it, covering connect requests that are
 * refused or accepted, the ways a player leaves, and the checks on a client's files and memory.
 * The tests share one pattern: start a server with a small event-printing script, note how long
 * the console output is, act as a client, then look for the expected line from that position on.
 * Console lines tie to network messages through the player index, which the helpers parse out of
 * the output. Files the server reads at start-up have to be written before it starts, so tests
 * with their own lists or constants write them first.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/scripted_fixture.h"
#include "testclient/client.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

// Handed to posix_spawn further down so that the child process inherits this one's environment.
extern char** environ;

using namespace tc;

namespace {

// Milliseconds allowed for a single reply or console line. The server's own time-outs of 10 and 20
// seconds are longer than this, so the tests that need them wait in loops.
constexpr int WAIT_MS = 5000;

// A server with room for the players of these tests, and a script that prints the events of
// the handshake.
void StartServer(CServerProcess& server, const std::string& extraConfig = "") {
    // The script's output appears on the console as "SCRIPT: connect ...", "SCRIPT: join ..." and
    // "SCRIPT: part <reason> ...". The tests search for these texts, so a change of wording here
    // has to be made there too.
    server.WriteFile("Scripts/watch/Script.xml", "<script file=\"main.nut\"/>\n");
    server.WriteFile("Scripts/watch/main.nut",
                     "function onPlayerConnect(p) { print(\"connect \" + typeof p); }\n"
                     "function onPlayerJoin(p) { print(\"join \" + typeof p); }\n"
                     "function onPlayerPart(p, reason) { print(\"part \" + reason + \" \" + typeof p); }\n");
    // The limit of 16 comes back in the server info message, where a test compares it. Extra
    // settings are appended as they are, so each needs its own line end.
    server.WriteConfig("max_players 16\n" + extraConfig);
    // A failed ASSERT returns from this helper but not from the test that called it. It also
    // requires the helper to return void.
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III")) << server.Output();
    server.SendLine("load_script watch");
    ASSERT_TRUE(server.WaitForOutput("watch has been loaded successfully")) << server.Output();
}

// The number after "Index [" in the first line from `from` on that starts with the text.
int IndexAfter(CServerProcess& server, const std::string& text, size_t from = 0) {
    // Gives -1 if the text does not appear in time or no index follows it. A caller that expects
    // several similar lines passes a later start, since the first match wins.
    size_t end = server.WaitForOutputAfter(text, from, WAIT_MS);
    if (end == std::string::npos) return -1;
    std::string out = server.Output();
    // The wait gives the position just past the match, so the search steps back to where the match
    // began. A text that itself ends in "Index [" is therefore found as well as one that stops
    // before it.
    size_t open = out.find("Index [", end - text.size());
    if (open == std::string::npos) return -1;
    // Seven is the length of "Index [". atoi stops at the first character that is not a digit, so
    // "3] | Name" gives 3.
    return std::atoi(out.c_str() + open + 7);
}

// The name given here labels the client object. The nickname the server sees comes from the
// connect request, and the two often differ.
std::unique_ptr<CTestClient> NewClient(const std::string& name) {
    auto client = std::make_unique<CTestClient>(name);
    client->SetLog(nullptr);
    return client;
}

// Joins a client that passes verification; gives his player ID, -1 on failure.
int JoinPlayer(CServerProcess& server, CTestClient& client, const std::string& nickname) {
    SConnectRequest request;
    request.nickname = nickname;
    // Taken before connecting, so that an older "Joined" line cannot be mistaken for this one.
    size_t from = server.Output().size();
    if (!ConnectAndJoin(client, server.Port(), request)) return -1;
    // The nickname is searched for as plain text, so it must be one the server prints unchanged.
    // "[#00FF00]Alice" would not do, because the console shows it as "Alice".
    return IndexAfter(server, "CONNECTION: Joined [" + nickname + "] | Index [", from);
}

}  // namespace

// One server handles the whole table. Each case sends a connect request altered from the defaults
// and must produce the rejection code, the console line and a closed connection, in a state where
// the next case can still connect.
TEST(HandshakeE2E, EachRejectionSendsItsCodeAndClosesTheConnection) {
    CServerProcess server;
    StartServer(server);
    // Bans the identifier that the last case presents. It has to be sent before the loop starts.
    server.SendLine("ban_qfid " + std::string(40, 'B'));

    struct Case {
        const char* label;
        SConnectRequest request;
        uint8_t code;
        // Matching stops ahead of the index because its value is not fixed in advance.
        std::string console;  // up to the index
    };
    // Fields left alone keep their default values, so the rejection can be traced to what a case
    // changes.
    auto request = [](const char* nick) {
        SConnectRequest r;
        r.nickname = nick;
        return r;
    };
    std::vector<Case> cases;
    {
        // The identifier bit is checked before the game.
        SConnectRequest r = request("NoBit");
        r.hasIdentifier = false;
        // A wrong game alone gives code 2, as the next case shows. Getting 5 here is what proves
        // the order of the two checks.
        r.game = 2;
        cases.push_back({"no identifier bit", r, 5, "Client did not send their QFID (NoBit) [127.0.0.1] | Index: "});
    }
    {
        SConnectRequest r = request("Game");
        r.game = 2;
        cases.push_back({"game", r, 2, "Incorrect Game ID (2) [127.0.0.1] | Index: "});
    }
    {
        SConnectRequest r = request("Version");
        r.version = 3;
        cases.push_back({"version", r, 1, "Incorrect Version (3) [127.0.0.1] | Index: "});
    }
    {
        SConnectRequest r = request("Build");
        r.build = 18;
        // The build number is the last part of the printed version: 18 appears as 0.1.0.18.
        cases.push_back({"build", r, 3, "Incorrect Version (0.1.0.18) [127.0.0.1] | Index: "});
    }
    {
        SConnectRequest r = request("NetVer");
        r.networkVersion = 49;
        cases.push_back({"network version", r, 4, "Incorrect Net Version (49) [127.0.0.1] | Index: "});
    }
    // His own record still carries the default name.
    cases.push_back({"duplicate nickname", request("Player"), 0, "Duplicate Nickname (Player) [127.0.0.1] | Index: "});
    {
        SConnectRequest r = request("Short%Id");
        r.identifier = std::string(39, 'A');
        // An identifier of 39 characters, one short of the 40 used elsewhere, is answered with the
        // same code and text as a missing one. The per cent sign in the nickname reaches the
        // console as a question mark.
        cases.push_back({"identifier length", r, 5, "Client did not send their QFID (Short?Id) [127.0.0.1] | Index: "});
    }
    {
        SConnectRequest r = request("Banned");
        // The nickname has not been banned, so the match can only come from the identifier.
        r.identifier = std::string(40, 'B');
        cases.push_back({"banned identifier", r, 6, "This QFID/Nick is banned (Banned) [127.0.0.1] | Index: "});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto client = NewClient(c.label);
        ASSERT_TRUE(ConnectToServer(*client, server.Port()));
        // Taken once connected but before the request goes out, so the lines found belong to this
        // case.
        size_t from = server.Output().size();
        ASSERT_TRUE(client->Send(BuildConnectRequest(c.request)));
        auto reject = client->WaitForMessage(FAMILY_GAME, SERVER_CONNECT_REJECTED, WAIT_MS);
        ASSERT_TRUE(reject);
        CWireReader r = reject->Payload();
        EXPECT_EQ(r.ReadC8(), c.code);
        EXPECT_FALSE(r.IsShort());
        size_t at = server.WaitForOutputAfter("CONNECTION: " + c.console, from, WAIT_MS);
        EXPECT_NE(at, std::string::npos) << server.Output();
        EXPECT_TRUE(client->WaitForEvent(EClientEvent::Disconnected, WAIT_MS));
        // Searching from the end of the rejection line also checks the order: the close must be
        // reported after the reason.
        EXPECT_NE(server.WaitForOutputAfter("CONNECTION: Closed [127.0.0.1] | Index [", at, WAIT_MS),
                  std::string::npos);
    }
    EXPECT_EQ(server.Output().find("CONNECTION: Accepted"), std::string::npos);
    // Nobody was accepted or joined: no script heard of anyone.
    EXPECT_EQ(server.Output().find("SCRIPT: connect"), std::string::npos);
    EXPECT_EQ(server.Output().find("SCRIPT: part"), std::string::npos);
    StopCleanly(server);
}

// Alice is followed through the whole accept and join, then stays as the observer while other
// players quit and crash. Her messages show what the server tells those who remain.
TEST(HandshakeE2E, AcceptSequenceJoinAndEveryWayOfLeaving) {
    CServerProcess server;
    StartServer(server, "server_name Quill Test\nowner Ann\n");

    // The accept: 4, 6, 1, 17, 54, then the check list, in this order.
    auto alice = NewClient("alice");
    ASSERT_TRUE(ConnectToServer(*alice, server.Port()));
    SConnectRequest request;
    // The colour tag separates two uses of the name: the console prints plain "Alice", while the
    // accept message returns the nickname with its tag.
    request.nickname = "[#00FF00]Alice";
    ASSERT_TRUE(alice->Send(BuildConnectRequest(request)));
    ASSERT_TRUE(alice->WaitForMessage(FAMILY_GAME, SERVER_FILE_CHECK_LIST, WAIT_MS));
    int aliceId = IndexAfter(server, "CONNECTION: Accepted [127.0.0.1] | Index [");
    ASSERT_GE(aliceId, 0);
    EXPECT_TRUE(server.WaitForOutput("| Name [Alice] | QFID [" + request.identifier + "]"));
    std::vector<uint8_t> order;
    std::vector<SReceivedMessage> received = alice->TakeMessages();
    for (const SReceivedMessage& m : received) {
        // Heartbeats and ping lists are not part of the accept sequence, so they are kept out of
        // the order being compared.
        if (m.family != FAMILY_GAME || m.subId == SERVER_HEARTBEAT || m.subId == SERVER_PING_LIST) continue;
        order.push_back(m.subId);
        CWireReader r = m.Payload();
        if (m.subId == SERVER_INFO) {
            EXPECT_TRUE(m.hasTimestamp);
            EXPECT_EQ(r.ReadString(128), "Quill Test");
            EXPECT_EQ(r.ReadString(50), "Ann");
            EXPECT_EQ(r.ReadC8(), 16);
        } else if (m.subId == SERVER_CONNECT_ACCEPTED) {
            EXPECT_FALSE(m.hasTimestamp);
            EXPECT_EQ(r.ReadC8(), aliceId);
            uint32_t wall = r.ReadUInt32();
            // The accept carries the server's clock in seconds since 1970. A minute of slack
            // covers the delay between sending and checking.
            EXPECT_NEAR(static_cast<double>(wall), static_cast<double>(time(nullptr)), 60.0);
            // Fields can only be read in sequence, so this one is consumed to reach the nickname
            // behind it.
            r.ReadCompactUInt();
            EXPECT_EQ(r.ReadString(128), "[#00FF00]Alice");
        } else if (m.subId == SERVER_POOL_COUNTS) {
            EXPECT_EQ(r.ReadC8(), 1);  // the default spawn class
            EXPECT_EQ(r.ReadC8(), 1);  // the default spawn screen
            EXPECT_EQ(r.ReadC8(), 0);  // no other players
        }
    }
    // They are sent 4, 6, 1, 17, 54, 8; the network library sends the high-priority ones (1, 17,
    // 54 and the check list taken above) ahead of the medium ones (4, 6), each level in order.
    std::vector<uint8_t> high, medium;
    // Sorting by priority first means only the order within each level is compared. How the two
    // levels interleave on arrival does not matter.
    for (uint8_t sub : order) (sub == SERVER_INFO || sub == SERVER_OPTIONS ? medium : high).push_back(sub);
    EXPECT_EQ(high, (std::vector<uint8_t>{SERVER_CONNECT_ACCEPTED, SERVER_POOL_COUNTS, 54}));
    EXPECT_EQ(medium, (std::vector<uint8_t>{SERVER_INFO, SERVER_OPTIONS}));
    // The ping list names every connected player with his ping; the first goes to him at once.
    std::optional<SReceivedMessage> pings;
    // The first ping list may already be among the messages taken above. Only if it is not there
    // does the test wait for another.
    for (const SReceivedMessage& m : received)
        if (!pings && m.family == FAMILY_GAME && m.subId == SERVER_PING_LIST) pings = m;
    if (!pings) pings = alice->WaitForMessage(FAMILY_GAME, SERVER_PING_LIST, WAIT_MS);
    ASSERT_TRUE(pings);
    EXPECT_TRUE(pings->hasTimestamp);
    CWireReader pr = pings->Payload();
    EXPECT_EQ(pr.ReadC8(), aliceId);
    pr.ReadCompactId();
    // The payload is packed in bits. A second entry would begin with a whole byte for the player
    // ID, so fewer than 8 remaining bits rule one out.
    EXPECT_LT(pr.Remaining(), 8u);  // only padding after the one entry
    ASSERT_TRUE(alice->Send(BuildGameRequest(CLIENT_JOIN)));
    EXPECT_TRUE(server.WaitForOutput("CONNECTION: Joined [Alice] | Index [" + std::to_string(aliceId) + "]"));
    // A joined client that leaves the memory check unanswered is closed after 10 seconds. Alice
    // has to answer to stay connected for the rest of the test.
    ASSERT_TRUE(AnswerMemoryCheck(*alice, SVerifyAnswers()));
    // The log writes the category in brackets, "[CONNECTION] Joined", where the console has
    // "CONNECTION: Joined".
    EXPECT_NE(server.ReadFile("Logs/ServerLog.log").find("[CONNECTION] Joined [Alice] | Index ["), std::string::npos);

    struct Leave {
        const char* label;
        // Sent to the other players and passed to the script: 0 for a normal quit, 4 for a crash.
        // The test of a lost connection covers 1.
        uint8_t reason;
        std::string console;
    };
    const Leave leaves[] = {
        {"quit", 0, "CONNECTION: Closed [127.0.0.1] | Index ["},
        {"crash", 4, "CONNECTION: Crashed [127.0.0.1] | Index ["},
    };
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.label);
        auto bob = NewClient(l.label);
        int bobId = JoinPlayer(server, *bob, std::string("Bob") + l.label);
        ASSERT_GE(bobId, 0);
        // Waiting takes the message out of the queue, so the second round sees the second player's
        // join and not the first one's again.
        auto join = alice->WaitForMessage(FAMILY_GAME, SERVER_PLAYER_JOIN, WAIT_MS);
        ASSERT_TRUE(join);
        CWireReader jr = join->Payload();
        EXPECT_EQ(jr.ReadC8(), bobId);
        EXPECT_EQ(jr.ReadString(64), std::string("Bob") + l.label);

        size_t from = server.Output().size();
        // A crash is announced by a message from the client, while a quit simply closes the
        // connection. The server tells them apart on the console as "Crashed" and "Closed".
        if (l.reason == 4)
            ASSERT_TRUE(bob->Send(BuildGameRequest(CLIENT_CRASH)));
        else
            bob->Disconnect();
        EXPECT_EQ(IndexAfter(server, l.console, from), bobId) << server.Output();
        auto part = alice->WaitForMessage(FAMILY_GAME, SERVER_PLAYER_PART, WAIT_MS);
        ASSERT_TRUE(part);
        CWireReader pr = part->Payload();
        EXPECT_EQ(pr.ReadC8(), bobId);
        EXPECT_EQ(pr.ReadC8(), l.reason);
        // The space after the number makes the reason match as a whole: "part 4 " cannot match a
        // longer number.
        EXPECT_NE(server.WaitForOutputAfter("SCRIPT: part " + std::to_string(l.reason) + " ", from, WAIT_MS),
                  std::string::npos)
            << server.Output();
    }
    const std::string out = server.Output();
    const size_t connect = out.find("SCRIPT: connect "), join = out.find("SCRIPT: join ");
    EXPECT_NE(connect, std::string::npos) << out;
    EXPECT_NE(join, std::string::npos) << out;
    // Each search gives the first occurrence, which is Alice's, so this compares the steps of one
    // player: accepted, then the connect event, then the join event.
    EXPECT_LT(out.find("CONNECTION: Accepted"), connect);
    EXPECT_LT(connect, join);
    StopCleanly(server);
}

// The lost player was accepted but never joined. The other clients are still told that he left,
// while the script gets no event for him.
TEST(HandshakeE2E, LostConnectionTellsTheOthersWithReasonTimeout) {
    CServerProcess server;
    StartServer(server);
    auto alice = NewClient("alice");
    ASSERT_GE(JoinPlayer(server, *alice, "Alice"), 0);

    // A client in a process of its own that is killed: its connection goes silent and is lost.
    SConnectRequest request;
    request.nickname = "Ghost";
    // The request is built here and handed to the child as hex, so the child needs no command of
    // its own for composing one.
    const CWireWriter bytes = BuildConnectRequest(request);
    std::string runner = QF_SERVER_BINARY;
    // The test client is expected in the same folder as the server binary, so only the part after
    // the last slash is replaced: "build/server" gives "build/qf-testclient".
    runner = runner.substr(0, runner.rfind('/')) + "/qf-testclient";
    // Each argument after -q is one step of the child's script. The final wait of 60 seconds keeps
    // the process connected far longer than the test needs, so the kill is what ends it.
    std::vector<std::string> args = {runner,
                                     "-q",
                                     "connect " + std::to_string(server.Port()),
                                     "expect_event accepted 5000",
                                     "send_raw " + WireHex(bytes.Data().data(), bytes.Data().size()),
                                     "expect 127 1 5000",
                                     "wait 60000"};
    // These pointers refer to the strings in args, which must therefore stay alive and unchanged
    // until the process has been spawned.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Alice's own "Accepted" line is already in the output. Starting after it makes the next index
    // the ghost's.
    const size_t spawned = server.Output().size();
    ASSERT_EQ(posix_spawn(&pid, runner.c_str(), nullptr, nullptr, argv.data(), environ), 0) << runner;
    int ghostId = IndexAfter(server, "CONNECTION: Accepted [127.0.0.1] | Index [", spawned);
    // SIGKILL cannot be caught, so the client gets no chance to say goodbye and the server sees
    // nothing but silence.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Checked only after the child has been killed and reaped. An ASSERT returns from the test,
    // and an earlier one would leave the process running.
    ASSERT_GE(ghostId, 0);

    // The network library notices the silence after its own time-out (about 10 s).
    size_t from = server.Output().size();
    bool lost = false;
    // Up to 40 waits of 500 ms give 20 seconds, about twice the library's time-out. Between waits
    // Alice answers her checks, because she must still be connected to receive the news.
    for (int i = 0; i < 40 && !lost; ++i) {
        AnswerPendingChecks(*alice, SVerifyAnswers());
        lost = server.WaitForOutputAfter("CONNECTION: Lost [127.0.0.1] | Index [" + std::to_string(ghostId) + "]", from,
                                         500) != std::string::npos;
    }
    ASSERT_TRUE(lost) << server.Output();
    // The ghost never joined: no "onPlayerPart" for him.
    EXPECT_EQ(server.Output().find("SCRIPT: part"), std::string::npos);
    auto part = alice->WaitForMessage(FAMILY_GAME, SERVER_PLAYER_PART, WAIT_MS);
    ASSERT_TRUE(part);
    CWireReader r = part->Payload();
    EXPECT_EQ(r.ReadC8(), ghostId);
    EXPECT_EQ(r.ReadC8(), 1);
    StopCleanly(server);
}

// Four clients share one server, and the good one must stay connected while the others fail in
// different ways. The two slow time-outs run side by side, which keeps the test to one long wait.
TEST(VerificationE2E, PassingClientStaysWhileFailuresAndTimeoutsClose) {
    CServerProcess server;
    StartServer(server);

    auto good = NewClient("good");
    ASSERT_GE(JoinPlayer(server, *good, "Good"), 0);

    // A wrong checksum of a listed file: the failure line, the text and the close at once.
    auto bad = NewClient("bad");
    SVerifyAnswers wrong;
    // Only this file gets a wrong answer, so the failure must name it.
    wrong.checksums["data//weapon.dat"] = 1;
    SConnectRequest badRequest;
    badRequest.nickname = "Bad";
    size_t from = server.Output().size();
    // The failed check closes the connection before the join completes, hence the expected false.
    // The server's explanation is still waiting in the client's queue and is read below.
    EXPECT_FALSE(ConnectAndJoin(*bad, server.Port(), badRequest, wrong, 3000));
    EXPECT_NE(server.WaitForOutputAfter("CRC CHECK: Bad failed verification on file data//weapon.dat | Index: ", from,
                                        WAIT_MS),
              std::string::npos)
        << server.Output();
    auto text = bad->WaitForMessage(FAMILY_GAME, SERVER_MESSAGE, WAIT_MS);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Payload().ReadString(128), "Error: Your client failed a CRC check on data//weapon.dat");
    EXPECT_TRUE(bad->WaitForEvent(EClientEvent::Disconnected, WAIT_MS));

    // Joined, but never answers the memory check: timed out 10 s after the join.
    auto mute = NewClient("mute");
    SVerifyAnswers noMemory;
    noMemory.answerMemory = false;
    SConnectRequest muteRequest;
    muteRequest.nickname = "Mute";
    // The join succeeds even with this setting, because the memory check is answered only after
    // joining.
    ASSERT_TRUE(ConnectAndJoin(*mute, server.Port(), muteRequest, noMemory));

    // Accepted, then silent: the CRC time-out after 20 s.
    auto silent = NewClient("silent");
    ASSERT_TRUE(ConnectToServer(*silent, server.Port()));
    SConnectRequest silentRequest;
    silentRequest.nickname = "Silent";
    ASSERT_TRUE(silent->Send(BuildConnectRequest(silentRequest)));
    ASSERT_TRUE(silent->WaitForMessage(FAMILY_GAME, SERVER_CONNECT_ACCEPTED, WAIT_MS));

    // 23 s, answering whatever the good client is asked meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(23);
    while (std::chrono::steady_clock::now() < end) {
        AnswerPendingChecks(*good, SVerifyAnswers());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string out = server.Output();
    EXPECT_NE(out.find("MEMORY CHECK: MEMORY check on Mute timed-out | Index: "), std::string::npos) << out;
    EXPECT_NE(out.find("CRC CHECK: CRC check on Silent timed-out | Index: "), std::string::npos) << out;
    // Both kinds of time-out line contain "check on" followed by the nickname, so one search
    // covers them.
    EXPECT_EQ(out.find("check on Good"), std::string::npos) << out;
    EXPECT_TRUE(mute->WaitForEvent(EClientEvent::Disconnected, WAIT_MS));
    // The text can be fetched after the disconnect event, as messages that arrived before the
    // close stay queued.
    auto muteText = mute->WaitForMessage(FAMILY_GAME, SERVER_MESSAGE, WAIT_MS);
    ASSERT_TRUE(muteText);
    EXPECT_EQ(muteText->Payload().ReadString(128), "Error: A MEMORY check on your client timed-out");
    EXPECT_TRUE(silent->WaitForEvent(EClientEvent::Disconnected, WAIT_MS));
    AnswerPendingChecks(*good, SVerifyAnswers());
    EXPECT_TRUE(good->IsConnected());
    // The connected flag shows only the present state. The short wait also catches a close that is
    // just arriving.
    EXPECT_FALSE(good->WaitForEvent(EClientEvent::Disconnected, 200));
    StopCleanly(server);
}

// The handshake is answered step by step for the first client, because the test has to look at the
// list before replying to it.
TEST(VerificationE2E, AnticheatListWithCrlfLineEndsIsReadAsNames) {
    CServerProcess server;
    // The comment and the line holding nothing but CR LF must not become entries, which is why
    // exactly two names are expected. A CR left on a name would make the comparisons below fail.
    server.WriteFile("QF/Anticheat.qac", "# files to check\r\n\r\ndata/one.dat\r\ndata/two.dat\r\n");
    server.WriteFile("QF/data/one.dat", "first file");
    server.WriteFile("QF/data/two.dat", "second file, longer");
    StartServer(server);

    auto client = NewClient("crlf");
    ASSERT_TRUE(ConnectToServer(*client, server.Port()));
    SConnectRequest request;
    request.nickname = "Crlf";
    ASSERT_TRUE(client->Send(BuildConnectRequest(request)));
    auto list = client->WaitForMessage(FAMILY_GAME, SERVER_FILE_CHECK_LIST, WAIT_MS);
    ASSERT_TRUE(list);
    std::vector<std::string> encoded;
    // Names travel in encoded form, so each is decoded before it is compared.
    ASSERT_TRUE(DecodeFileCheckList(*list, encoded));
    ASSERT_EQ(encoded.size(), 2u);
    EXPECT_EQ(DecodeCheckListName(encoded[0]), "data/one.dat");
    EXPECT_EQ(DecodeCheckListName(encoded[1]), "data/two.dat");

    // Checksums of the server's own copies pass; a changed one fails on that file.
    SVerifyAnswers answers;
    answers.filesRoot = server.Dir();
    // The reply holds one checksum per listed file, in the order of the list, followed by one
    // further value.
    ASSERT_TRUE(client->Send(BuildChecksumReply(
        {ClientFileChecksum(server.Path("QF/data/one.dat")), ClientFileChecksum(server.Path("QF/data/two.dat")), 0})));
    ASSERT_TRUE(client->Send(BuildFileNameReply(answers.fileNames)));
    ASSERT_TRUE(client->Send(BuildGameRequest(CLIENT_JOIN)));
    EXPECT_TRUE(server.WaitForOutput("CONNECTION: Joined [Crlf]"));
    EXPECT_TRUE(AnswerMemoryCheck(*client, answers));

    auto other = NewClient("changed");
    // This entry overrides the checksum computed from the server's copy. The answer for
    // data/one.dat stays correct, so the failure has to name the second file.
    answers.checksums["data/two.dat"] = 12345;
    SConnectRequest otherRequest;
    otherRequest.nickname = "Changed";
    ConnectAndJoin(*other, server.Port(), otherRequest, answers, 3000);
    EXPECT_TRUE(server.WaitForOutput("CRC CHECK: Changed failed verification on file data/two.dat | Index: "))
        << server.Output();
    EXPECT_EQ(server.Output().find("Crlf failed"), std::string::npos);
    StopCleanly(server);
}

// One set of answers meets all configured constants, and the other cases depart from it to show
// that each kind of constant is really compared.
TEST(VerificationE2E, OperatorSetsTheClientReleaseConstants) {
    CServerProcess server;
    // Values may be hexadecimal or decimal. The library is written "./qf.dll" here but appears as
    // "qf.dll" in the console line.
    server.WriteFile("QF/ClientConstants.cfg",
                     "# checksums of this client release\n"
                     "data//gta3.dat 0x10\n"
                     "./qf.dll 77\n"
                     "memory0 5\n");
    StartServer(server);

    SVerifyAnswers right;
    right.checksums["data//gta3.dat"] = 0x10;
    right.libraryChecksum = 77;
    // A memory constant works the other way round from a checksum: the client fails if it reports
    // that value. With memory0 set to 5, the answer {6, 5} passes because 5 is in position 1, and
    // {5} fails.
    right.memoryValues = {6, 5};  // only position 0 holds a marker
    struct Case {
        const char* label;
        SVerifyAnswers answers;
        std::string failure;  // empty: passes
    };
    SVerifyAnswers oldRelease = right;
    oldRelease.libraryChecksum = 76;
    SVerifyAnswers marked = right;
    marked.memoryValues = {5};
    const Case cases[] = {
        {"right constants", right, ""},
        {"defaults of an unconfigured client", SVerifyAnswers(),
         "CRC CHECK: Zero failed verification on file data//gta3.dat | Index: "},
        {"old library", oldRelease, "CRC CHECK: Old failed verification on file qf.dll | Index: "},
        {"memory marker", marked, "MEMORY CHECK: Marked failed verification on memory check 0 | Index: "},
    };
    // Paired with the cases by position, and the expected failure texts contain these nicknames.
    // Adding or moving a case means changing this list and the loop's limit too.
    const char* names[] = {"Good", "Zero", "Old", "Marked"};
    for (size_t i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        auto client = NewClient(c.label);
        SConnectRequest request;
        request.nickname = names[i];
        size_t from = server.Output().size();
        // The result is used only for the passing case. A client that fails the memory check may
        // already have joined, so a failure is recognised by its console line and the disconnect.
        bool joined = ConnectAndJoin(*client, server.Port(), request, c.answers, 1500);
        if (c.failure.empty()) {
            EXPECT_TRUE(joined);
            EXPECT_FALSE(client->WaitForEvent(EClientEvent::Disconnected, 500));
            EXPECT_EQ(server.Output().find("Good failed"), std::string::npos) << server.Output();
        } else {
            EXPECT_NE(server.WaitForOutputAfter(c.failure, from, WAIT_MS), std::string::npos) << server.Output();
            EXPECT_TRUE(client->WaitForEvent(EClientEvent::Disconnected, WAIT_MS));
        }
    }
    StopCleanly(server);
}

TEST(VerificationE2E, QacOffComparesOnlyTheClientLibrary) {
    CServerProcess server;
    server.WriteFile("QF/ClientConstants.cfg", "./qf.dll 77\n");
    StartServer(server);
    server.SendLine("qac 0");

    // Wrong in a listed file but right for the library; the second set has the wrong library
    // checksum. Together they show which comparison is still made.
    SVerifyAnswers wrongFile;
    wrongFile.checksums["data//weapon.dat"] = 1;
    wrongFile.libraryChecksum = 77;
    SVerifyAnswers wrongLibrary;
    wrongLibrary.libraryChecksum = 76;
    // The order matters because the setting carries over: the first two cases run with qac off,
    // and the third turns it back on. The third then repeats the answers of the first and must
    // fail.
    const struct {
        const char* nick;
        const char* command;  // before the client comes
        SVerifyAnswers answers;
        std::string failure;  // empty: passes
    } cases[] = {
        {"Listed", nullptr, wrongFile, ""},
        {"Library", nullptr, wrongLibrary, "CRC CHECK: Library failed verification on file qf.dll | Index: "},
        {"Again", "qac 1", wrongFile, "CRC CHECK: Again failed verification on file data//weapon.dat | Index: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        if (c.command) server.SendLine(c.command);
        auto client = NewClient(c.nick);
        SConnectRequest request;
        request.nickname = c.nick;
        size_t from = server.Output().size();
        bool joined = ConnectAndJoin(*client, server.Port(), request, c.answers, 1500);
        if (c.failure.empty()) {
            EXPECT_TRUE(joined);
            EXPECT_EQ(server.Output().find(std::string(c.nick) + " failed"), std::string::npos) << server.Output();
        } else {
            EXPECT_NE(server.WaitForOutputAfter(c.failure, from, WAIT_MS), std::string::npos) << server.Output();
        }
    }
    StopCleanly(server);
}
