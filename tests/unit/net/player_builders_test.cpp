// The family-128 builders through a real peer on loopback: each message's sub-ID, payload bits
// and receivers, as two test clients see them. Expected payloads are worked out by hand
// (multi-byte values little-endian, bits of each byte from the most significant down).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "RakPeerInterface.h"
#include "core/settings.h"
#include "net/family_player.h"
#include "net/peer.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "world/player_pool.h"

namespace {

// Starts a real server peer on loopback, connects two test clients and checks what each receives
// when a builder is called. The builders are given a player ID and read most of what they send
// from that player's record, so the test fills the record first and sends afterwards. Received
// messages become strings of 0 and 1 through PayloadBits, expected ones through Bits, and the two
// are compared as text. The first client is the subject, whose record is sent; the second is the
// onlooker.
std::string PayloadBits(const SReceivedMessage& m) {
    std::string s;
    for (size_t i = m.payloadBit; i < m.bytes.size() * 8; ++i) s += (m.bytes[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    return s;
}

// The expected bits, blanks removed; the message is padded to whole bytes with zeros.
std::string Bits(const std::string& text, size_t padTo = 0) {
    std::string s;
    for (char c : text)
        if (c == '0' || c == '1') s += c;
    while (s.size() < padTo) s += '0';
    return s;
}

// c8 of a small player ID: 1, then its low four bits.
std::string C8Small(uint8_t id) {
    // Right only for IDs up to 15, since c8 takes another form above that. ID 5 gives "1 0101 ";
    // the blanks are for reading and Bits drops them.
    std::string s = "1";
    for (int b = 3; b >= 0; --b) s += (id >> b) & 1 ? '1' : '0';
    return s + " ";
}

class PlayerBuildersThread : public ::testing::Test {
protected:
    void SetUp() override {
        CopyBounded(g_settings.listen_ip, sizeof(g_settings.listen_ip), "127.0.0.1");
        // Port 0 lets the system pick a free port, so the number has to be asked from the bound
        // peer afterwards.
        g_settings.listen_port = 0;
        g_settings.max_players = 8;
        ASSERT_TRUE(StartNetwork());
        WithPeer([&](RakNet::RakPeerInterface* peer) { m_port = peer->GetMyBoundAddress().GetPort(); });
        ASSERT_NE(m_port, 0);
        // The order matters: SubjectClient() and OtherClient() find their clients by position in
        // m_clients.
        m_subject = Connect("subject");
        m_other = Connect("other");
        ASSERT_TRUE(m_subject && m_other);
    }
    // The clients go first, while the server they are connected to still runs, then the network,
    // then the player records. m_subject and m_other must not be used after that.
    void TearDown() override {
        m_clients.clear();
        StopNetwork();
        ReleaseAllPlayers();
    }

    // A connection the server has a record for; its ID is that record's.
    CPlayerPool* Connect(const std::string& name) {
        const size_t before = PlayerTable.Count();
        m_clients.push_back(std::make_unique<CTestClient>(name));
        CTestClient& c = *m_clients.back();
        c.SetLog(nullptr);
        if (!c.Connect(m_port)) return nullptr;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::optional<EClientEvent> outcome;
        // Server and client take turns on this thread: ProcessNetwork lets the server act, then
        // the client waits briefly for its answer. The loop needs both the new record and the
        // client's outcome, in whichever order they come. An outcome once seen is kept and not
        // waited for again. After five seconds the attempt counts as failed.
        while (PlayerTable.Count() == before || !outcome) {
            ProcessNetwork();
            if (!outcome) outcome = c.WaitForConnection(5);
            if (std::chrono::steady_clock::now() > end) return nullptr;
        }
        if (*outcome != EClientEvent::Accepted) return nullptr;
        // Takes the last record as the new one, so clients have to be connected one at a time.
        return PlayerList().back();
    }

    CTestClient& SubjectClient() { return *m_clients[0]; }
    CTestClient& OtherClient() { return *m_clients[1]; }

    uint16_t m_port = 0;
    std::vector<std::unique_ptr<CTestClient>> m_clients;
    CPlayerPool* m_subject = nullptr;
    CPlayerPool* m_other = nullptr;
};

TEST_F(PlayerBuildersThread, SubIdPayloadAndReceivers) {
    CPlayerPool& a = *m_subject;
    const uint8_t id = a.Id();
    // Written straight into the record, which sends nothing yet. The values bring out both forms
    // of the packed types: 5 and 3 fit the four bits of c8, 55 and 200 need its eight, and the cid
    // 300 needs sixteen.
    a.m_team = 5;
    a.m_score = -2;
    a.m_position = {0.0f, 0.0f, 5.0f};
    a.m_angle = 90.0f;
    a.m_health = 55;
    a.m_armour = 20;
    a.m_spawnClass = 3;
    a.m_skin = 9;
    a.m_weapon = 4;
    a.m_ammo = 70000;
    a.m_cash = 1000;
    a.SetFlag(PLAYER_FROZEN, true);
    a.m_marker = 3;
    a.m_markerScale = 4;
    a.m_markerSprite = 5;
    a.m_colour = 300;
    a.m_nametag = false;
    // The fourth component, 99, must not appear in the nametag colour message.
    a.m_nametagColour = {10, 20, 30, 99};
    // Travels as a single bit, so 2 arrives as 1.
    a.m_drunk = 2;
    a.m_wantedLevel = 6;
    a.m_immune = true;
    a.m_alpha = 200;
    a.m_lowerBoundary = {0.0f, 0.0f, -5.0f};
    a.m_upperBoundary = {0.0f, 0.0f, 0.0f};
    // 5 sets bits 0 and 2. Flying cars is not among them and is expected as 0 below.
    a.m_clientSwitches = 0x05;  // cinematic border and handling cheat
    a.m_entryDoor = 11;

    // vec (0, 0, 5): length 5.0 = 40A00000, then 7FFF, 7FFF, FFFF. vec (0, 0, -5): 7FFF, 7FFF, 0000.
    const std::string vec005 =
        "00000000 00000000 10100000 01000000 11111111 01111111 11111111 01111111 11111111 11111111 ";
    // After the length comes the direction, each part mapped from -1..1 to 0..FFFF: -1 is 0000, 0
    // is 7FFF, 1 is FFFF, lowest byte first. The length is 5 for both vectors, so just the last
    // part differs.
    const std::string vec00m5 =
        "00000000 00000000 10100000 01000000 11111111 01111111 11111111 01111111 00000000 00000000 ";
    const std::string zeroVec = "00000000 00000000 00000000 00000000 ";
    const std::string idBits = C8Small(id);

    enum To { ALL, ALL_BUT_SUBJECT, SUBJECT, NOBODY };
    struct Case {
        const char* name;
        uint8_t sub;
        std::function<void()> send;
        std::string payload;
        To to;
    };
    // Each payload is built here from the values set above, but its send runs later, in the loop.
    // A relayed change leaves out the player who reported it, while a script's change reaches him
    // too; the last argument of SendPlayerHealth and SendPlayerRemoveLimb decides. A cint starts
    // with three bits for size and sign: 100 precedes the FE of -2, 011 the E8 03 of 1000. The
    // angle 90.0 is 42B40000, sent as 00 00 B4 42.
    const Case cases[] = {
        {"team", 21, [&] { SendPlayerTeam(id); }, idBits + "1 0101", ALL},
        {"score -2 (cint, 8-bit negative)", 24, [&] { SendPlayerScore(id); }, idBits + "100 11111110", ALL},
        {"limb by a script", 27, [&] { SendPlayerRemoveLimb(id, 3, false); }, idBits + "1 0011", ALL},
        {"limb relayed", 27, [&] { SendPlayerRemoveLimb(id, 3, true); }, idBits + "1 0011", ALL_BUT_SUBJECT},
        {"position", 35, [&] { SendPlayerPos(id); }, idBits + vec005, ALL},
        {"angle 90", 36, [&] { SendPlayerAngle(id); }, idBits + "00000000 00000000 10110100 01000010", ALL},
        {"health by a script", 37, [&] { SendPlayerHealth(id, false); }, idBits + "0 00110111", ALL},
        {"health relayed", 37, [&] { SendPlayerHealth(id, true); }, idBits + "0 00110111", ALL_BUT_SUBJECT},
        {"armour", 38, [&] { SendPlayerArmour(id); }, idBits + "0 00010100", ALL},
        {"class", 40, [&] { SendPlayerClass(id); }, idBits + "1 0011", ALL},
        {"skin", 41, [&] { SendPlayerSkin(id); }, idBits + "1 1001", ALL},
        // 70000 travels as its low 16 bits, 4464 = 1170: cid 0 then 70 11.
        {"weapon", 42, [&] { SendPlayerWeapon(id); }, idBits + "1 0100 0 01110000 00010001", ALL},
        {"cash 1000 (cint, 16-bit)", 44, [&] { SendPlayerCash(id); }, idBits + "011 11101000 00000011", ALL},
        {"frozen", 45, [&] { SendPlayerFrozen(id); }, idBits + "1", ALL},
        {"clear weapons", 46, [&] { SendPlayerClearWeapons(id); }, idBits, ALL},
        {"vehicle on foot: cshort -1", 47, [&] { SendPlayerVehicle(id); }, idBits + "10 11111111", ALL},
        {"marker", 49, [&] { SendPlayerMarker(id); }, idBits + "1 0011", ALL},
        {"marker scale", 50, [&] { SendPlayerMarkerScale(id); }, idBits + "1 0100", ALL},
        {"marker sprite", 51, [&] { SendPlayerMarkerSprite(id); }, idBits + "1 0101", ALL},
        {"colour 300 (cid, 16-bit)", 52, [&] { SendPlayerColour(id); }, idBits + "0 00101100 00000001", ALL},
        {"nametag", 53, [&] { SendPlayerNametag(id); }, idBits + "0", ALL},
        // c32 of 10: three zero upper bytes (1 1 1), then 1 and 1010; of 20 and 30: 0 and the byte.
        {"nametag colour without alpha", 54, [&] { SendPlayerNametagColour(id); },
         idBits + "111 1 1010  111 0 00010100  111 0 00011110", ALL},
        {"drunk", 55, [&] { SendPlayerDrunk(id); }, idBits + "1", ALL},
        {"virtual world", 56, [&] { SendPlayerVirtualWorld(id); }, idBits + "1 0000", ALL},
        {"animation", 57, [&] { SendPlayerAnim(id, 17); }, idBits + "0 00010001", ALL},
        {"wanted level", 58, [&] { SendPlayerWantedLevel(id); }, idBits + "1 0110", SUBJECT},
        {"immune", 59, [&] { SendPlayerImmune(id); }, idBits + "1", SUBJECT},
        {"alpha", 60, [&] { SendPlayerAlpha(id); }, idBits + "0 11001000", ALL},
        {"force spawn: the class, no ID", 61, [&] { SendPlayerForceSpawn(id); }, "1 0011", SUBJECT},
        {"spawn screen", 62, [&] { SendPlayerForceToSpawnScreen(id); }, idBits, SUBJECT},
        {"boundaries", 63, [&] { SendPlayerBoundaries(id); }, idBits + vec00m5 + zeroVec, SUBJECT},
        {"cinematic border to all", 64, [&] { SendCinematicBorderToAll(false); }, "0", ALL},
        {"cinematic border to him", 64, [&] { SendCinematicBorderToPlayer(id); }, "1", SUBJECT},
        {"flying cars to him", 65, [&] { SendFlyingCarsToPlayer(id); }, "0", SUBJECT},
        {"handling cheat to all", 66, [&] { SendHandlingCheatToAll(true); }, "1", ALL},
        {"handling cheat to him", 66, [&] { SendHandlingCheatToPlayer(id); }, "1", SUBJECT},
        {"health change relay", 14, [&] { SendPlayerHealthChange(id); }, idBits + "0 00110111", ALL_BUT_SUBJECT},
        {"action 1", 1, [&] { SendPlayerAction1(id); }, idBits, ALL_BUT_SUBJECT},
        {"spawned", 2, [&] { SendPlayerSpawned(id); },
         idBits + "1 0011 " + vec005 + "00000000 00000000 10110100 01000010", ALL_BUT_SUBJECT},
        {"death: the bytes as reported", 3, [&] { SendPlayerDeath(id, 255, 22, 9); },
         idBits + "11111111 00010110 00001001", ALL_BUT_SUBJECT},
        // Both players stand at the same spot, so the nearby relay reaches the other one too.
        {"entry as passenger: kind 14 and the door", 75, [&] { SendPlayerVehicleEntryExit(id, 14, 7); },
         idBits + "1 1110 10 00000111 10 00001011", ALL},
        {"leaving: kind 13 has no door", 75, [&] { SendPlayerVehicleEntryExit(id, 13, 300); },
         idBits + "1 1101 01 00101100 00000001", ALL},
        {"fall: the stored position", 72, [&] { SendPlayerFall(id, -1, 300, 2); },
         idBits + "100 11111111 011 00101100 00000001 1 0010 " + vec005, ALL_BUT_SUBJECT},
        {"skin change relay reaches the reporter too", 20, [&] { SendPlayerSkinChange(id); }, idBits + "1 1001", ALL},
        {"cash change relay", 25, [&] { SendPlayerCashChange(id); }, idBits + "011 11101000 00000011", ALL_BUT_SUBJECT},
        {"armour change relay", 15, [&] { SendPlayerArmourChange(id); }, idBits + "0 00010100", ALL_BUT_SUBJECT},
        {"driver entered: bit 0, no seat", 29, [&] { SendPlayerEnteredVehicle(id, 12, 0); }, idBits + "1 00001100 0",
         ALL_BUT_SUBJECT},
        {"passenger entered seat 2", 29, [&] { SendPlayerEnteredVehicle(id, 12, 2); }, idBits + "1 00001100 1 1 0010",
         ALL_BUT_SUBJECT},
        {"absent player: nothing", 21, [&] { SendPlayerTeam(100); }, "", NOBODY},
    };
    // Some rows share a sub-ID but not a payload, such as the two for 75, so both clients are
    // checked for a row's message before the next is sent.
    for (const Case& c : cases) {
        c.send();
        for (int r = 0; r < 2; ++r) {
            const bool isSubject = r == 0;
            const bool expected =
                c.to == ALL || (c.to == SUBJECT && isSubject) || (c.to == ALL_BUT_SUBJECT && !isSubject);
            CTestClient& client = isSubject ? SubjectClient() : OtherClient();
            // A message that is due ends the wait when it comes. That none comes can only be shown
            // by waiting out the time, so that wait is kept short.
            const auto m = client.WaitForMessage(128, c.sub, expected ? 3000 : 150);
            EXPECT_EQ(m.has_value(), expected) << c.name << (isSubject ? " (subject)" : " (other)");
            if (!m) continue;
            // The payload must begin with the expected bits, and just the zeros that fill the last
            // byte may follow. If fewer bits came than expected, the first check fails and the
            // subtraction below wraps to a huge number, which fails too.
            const std::string got = PayloadBits(*m);
            const std::string want = Bits(c.payload);
            EXPECT_EQ(got.substr(0, want.size()), want) << c.name;
            EXPECT_LT(got.size() - want.size(), 8u) << c.name;  // only the padding follows
            EXPECT_EQ(got.find('1', want.size()), std::string::npos) << c.name;
        }
    }
}

// The name travels through the string compressor; read back with the client's decoder.
TEST_F(PlayerBuildersThread, NameThroughTheStringCompressor) {
    ASSERT_TRUE(m_subject->SetName("Ann"));
    SendPlayerName(m_subject->Id());
    for (CTestClient* c : {&SubjectClient(), &OtherClient()}) {
        const auto m = c->WaitForMessage(128, 48, 3000);
        ASSERT_TRUE(m);
        // Payload() starts behind the sub-ID, so the player ID comes first. The name is compared
        // after decoding, since its bits depend on the compressor's codes.
        CWireReader r = m->Payload();
        EXPECT_EQ(r.ReadC8(), m_subject->Id());
        EXPECT_EQ(r.ReadString(64), "Ann");
    }
}

}  // namespace
