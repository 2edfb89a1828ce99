#include "net/banlist.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "RakPeerInterface.h"
#include "core/settings.h"
#include "net/peer.h"
#include "unit/file_text.h"
#include "world/player_pool.h"

namespace {

bool PeerBans(const char* address) {
    bool banned = false;
    WithPeer([&](RakNet::RakPeerInterface* peer) { banned = peer->IsBanned(address); });
    return banned;
}

struct CBanRow {
    std::string ip, qfid, name;
    int type;
};

// The ban elements of a saved file, in order.
std::vector<CBanRow> SavedBans(const std::string& path) {
    std::vector<CBanRow> rows;
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str())) return rows;
    const TiXmlElement* bans = doc.FirstChildElement("bans");
    for (const TiXmlElement* ban = bans ? bans->FirstChildElement("ban") : nullptr; ban;
         ban = ban->NextSiblingElement("ban")) {
        int type = -1;
        ban->QueryIntAttribute("type", &type);
        rows.push_back({ban->Attribute("ip") ? ban->Attribute("ip") : "?",
                        ban->Attribute("qfid") ? ban->Attribute("qfid") : "?",
                        ban->Attribute("name") ? ban->Attribute("name") : "?", type});
    }
    return rows;
}

const std::string kQfid = "0123456789abcdef0123456789abcdef01234567";

class BanList : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qf_banlist_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_path = m_dir + "/banlist.xml";
        SetBanListPath(m_path);
        CopyBounded(g_settings.listen_ip, sizeof(g_settings.listen_ip), "127.0.0.1");
        g_settings.listen_port = 0;  // any free port
    }
    void TearDown() override {
        StopNetwork();
        FreeBanList();
        ReleaseAllPlayers();
        SetBanListPath("banlist.xml");
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    // Loads the file and starts the network, which applies the list.
    void Start() {
        testing::internal::CaptureStdout();
        LoadBanList();
        m_loadOutput = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(StartNetwork());
    }

    std::string m_dir, m_path, m_loadOutput;
};

}  // namespace

TEST_F(BanList, AddressBanWritesFileAndReachesThePeer) {
    Start();
    EXPECT_FALSE(PeerBans("10.1.2.3"));
    ASSERT_TRUE(AddBan("10.1.2.3", true));
    EXPECT_TRUE(PeerBans("10.1.2.3"));
    const auto rows = SavedBans(m_path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ip, "10.1.2.3");
    EXPECT_EQ(rows[0].qfid, "0");
    EXPECT_EQ(rows[0].name, "0");
    EXPECT_EQ(rows[0].type, BANTYPE_IP);
    // Attributes in their file order.
    EXPECT_NE(ReadFile(m_path).find("<ban ip=\"10.1.2.3\" qfid=\"0\" name=\"0\" type=\"2\""), std::string::npos);

    ConsoleUnbanIp("10.1.2.3");
    EXPECT_FALSE(PeerBans("10.1.2.3"));
    EXPECT_TRUE(SavedBans(m_path).empty());
}

TEST_F(BanList, QfidBanRefusesThePlayer) {
    Start();
    CPlayerPool* player = AllocatePlayer(0);
    CopyBounded(player->m_clientId, sizeof(player->m_clientId), kQfid.c_str());
    EXPECT_FALSE(IsPlayerBanned(*player));
    ConsoleBanQfid(kQfid.c_str());
    EXPECT_TRUE(IsPlayerBanned(*player));
    const auto rows = SavedBans(m_path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ip, "0");
    EXPECT_EQ(rows[0].qfid, kQfid);
    EXPECT_EQ(rows[0].type, BANTYPE_QFID);
    ConsoleUnbanQfid(kQfid.c_str());
    EXPECT_FALSE(IsPlayerBanned(*player));
}

TEST_F(BanList, PlaceholderFieldNeverMatchesARemoval) {
    Start();
    ASSERT_TRUE(AddBan(kQfid.c_str(), false));
    ASSERT_TRUE(AddBan("10.0.0.9", true));
    EXPECT_FALSE(RemoveBan(BANTYPE_IP, "0"));    // the QFID ban's ip field
    EXPECT_FALSE(RemoveBan(BANTYPE_QFID, "0"));  // the address ban's qfid field
    EXPECT_FALSE(RemoveBan(BANTYPE_NAME, "0"));  // both bans' name fields
    EXPECT_EQ(SavedBans(m_path).size(), 2u);
    CPlayerPool* player = AllocatePlayer(1);
    CopyBounded(player->m_clientId, sizeof(player->m_clientId), kQfid.c_str());
    EXPECT_TRUE(IsPlayerBanned(*player));
    EXPECT_TRUE(PeerBans("10.0.0.9"));
    EXPECT_FALSE(RemoveBan(7, "10.0.0.9"));  // unknown type finds nothing
}

TEST_F(BanList, DuplicateAddressBansAreRemovedOneAtATime) {
    Start();
    AddBan("10.0.0.1", true);
    AddBan("10.0.0.1", true);
    EXPECT_EQ(SavedBans(m_path).size(), 2u);
    EXPECT_TRUE(RemoveBan(BANTYPE_IP, "10.0.0.1"));
    EXPECT_EQ(SavedBans(m_path).size(), 1u);  // still banned in the file for the next start
    EXPECT_EQ(BanEntryCount(), 1u);
}

TEST_F(BanList, LoadedFileIsAppliedAtNetworkStart) {
    WriteFile(m_path,
              "<bans>\n"
              "  <ban ip=\"0\" qfid=\"0\" name=\"Bob\" type=\"1\" />\n"
              "  <ban ip=\"10.9.9.9\" qfid=\"" +
                  kQfid +
                  "\" name=\"Eve\" type=\"2\" />\n"
                  "  <ban ip=\"0\" qfid=\"q-no-type\" name=\"Mallory\" />\n"
                  "  <note>kept</note>\n"
                  "</bans>\n");
    Start();
    EXPECT_EQ(BanEntryCount(), 3u);
    EXPECT_TRUE(PeerBans("10.9.9.9"));

    struct Case {
        const char* name;
        const char* qfid;
        bool banned;
    };
    const Case cases[] = {
        {"Bob", "", true},
        {"bob", "", false},  // exact name, case included
        {"Bobby", "", false},
        {"Eve", "", false},               // an address ban does not ban the name stored with it
        {"Mallory", "q-no-type", false},  // no type: ignored
        {"Someone", kQfid.c_str(), false},
    };
    CPlayerPool* player = AllocatePlayer(2);
    for (const Case& c : cases) {
        player->SetName(c.name);
        CopyBounded(player->m_clientId, sizeof(player->m_clientId), c.qfid);
        EXPECT_EQ(IsPlayerBanned(*player), c.banned) << c.name;
    }

    // Lifting the address ban by its stored name removes it from the file only.
    EXPECT_TRUE(RemoveBan(BANTYPE_NAME, "Eve"));
    EXPECT_TRUE(PeerBans("10.9.9.9"));
    EXPECT_EQ(BanEntryCount(), 2u);
    EXPECT_NE(ReadFile(m_path).find("<note>kept</note>"), std::string::npos);
    EXPECT_TRUE(RemoveBan(BANTYPE_NAME, "Bob"));
    player->SetName("Bob");
    EXPECT_FALSE(IsPlayerBanned(*player));
}

TEST_F(BanList, PlayerBanStoresEveryField) {
    Start();
    CPlayerPool* player = AllocatePlayer(3);
    player->SetName("Carol");
    CopyBounded(player->m_addressText, sizeof(player->m_addressText), "10.4.4.4");
    CopyBounded(player->m_clientId, sizeof(player->m_clientId), kQfid.c_str());
    ASSERT_TRUE(AddPlayerBan(*player, BANTYPE_IP));
    EXPECT_TRUE(PeerBans("10.4.4.4"));
    EXPECT_FALSE(IsPlayerBanned(*player));
    ASSERT_TRUE(AddPlayerBan(*player, BANTYPE_NAME));
    EXPECT_TRUE(IsPlayerBanned(*player));
    const auto rows = SavedBans(m_path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ip, "10.4.4.4");
    EXPECT_EQ(rows[0].qfid, kQfid);
    EXPECT_EQ(rows[0].name, "Carol");
    EXPECT_EQ(rows[1].type, BANTYPE_NAME);
}

TEST_F(BanList, UnreadableFileIsKeptAndBansAreSavedBesideIt) {
    const std::string broken = "<bans><ban ip=\"10.0.0.1\" qfid=\"0\" name=\"0\" type=\"2\" </bans";
    WriteFile(m_path, broken);
    Start();
    EXPECT_NE(m_loadOutput.find("could not be read"), std::string::npos) << m_loadOutput;
    EXPECT_EQ(BanListSavePath(), m_path + ".new");
    ASSERT_TRUE(AddBan("10.7.7.7", true));
    EXPECT_EQ(ReadFile(m_path), broken);
    ASSERT_EQ(SavedBans(m_path + ".new").size(), 1u);
    EXPECT_TRUE(PeerBans("10.7.7.7"));

    // The next run, with the file still broken, carries on from the bans saved beside it.
    StopNetwork();
    Start();
    EXPECT_EQ(BanEntryCount(), 1u);
    EXPECT_TRUE(PeerBans("10.7.7.7"));
    AddBan("10.8.8.8", true);
    EXPECT_EQ(SavedBans(m_path + ".new").size(), 2u);
    EXPECT_EQ(ReadFile(m_path), broken);

    // Once repaired, the file is the list again.
    StopNetwork();
    WriteFile(m_path, "<bans />");
    Start();
    EXPECT_EQ(BanListSavePath(), m_path);
    EXPECT_EQ(m_loadOutput, "");
}

TEST_F(BanList, EmptyFileIsAnEmptyList) {
    WriteFile(m_path, "");
    Start();
    EXPECT_EQ(m_loadOutput, "");
    EXPECT_EQ(BanListSavePath(), m_path);
    AddBan("10.0.0.5", true);
    EXPECT_EQ(SavedBans(m_path).size(), 1u);
}

TEST_F(BanList, NothingChangesWithoutTheNetwork) {
    LoadBanList();
    EXPECT_FALSE(AddBan("10.0.0.1", true));
    EXPECT_FALSE(RemoveBan(BANTYPE_IP, "10.0.0.1"));
    EXPECT_FALSE(access(m_path.c_str(), F_OK) == 0);
    FreeBanList();
    ASSERT_TRUE(StartNetwork());
    EXPECT_FALSE(AddBan("10.0.0.1", true));  // no list loaded
}

namespace {

// A ban list whose one ban sits `depth` elements deep (the bans element counts as one).
std::string NestedBanList(int depth) {
    std::string text = "<bans>";
    for (int i = 1; i < depth; ++i) text += "<a>";
    for (int i = 1; i < depth; ++i) text += "</a>";
    return text + "<ban ip=\"10.9.9.9\" qfid=\"0\" name=\"0\" type=\"2\" /></bans>";
}

}  // namespace

// Nesting beyond the reader's limit would recurse once per level inside the XML library; such a
// file is refused up front and handled like any other unreadable one.
TEST_F(BanList, FileNestedTooDeepIsRefusedLikeABrokenOne) {
    struct Case {
        int depth;
        bool refused;
    };
    for (const Case& c : {Case{1000, false}, Case{1001, true}, Case{50000, true}}) {
        SCOPED_TRACE(c.depth);
        const std::string text = NestedBanList(c.depth);
        WriteFile(m_path, text);
        std::remove((m_path + ".new").c_str());
        Start();
        EXPECT_EQ(m_loadOutput.find("nested deeper than 1000 levels") != std::string::npos, c.refused) << m_loadOutput;
        EXPECT_EQ(PeerBans("10.9.9.9"), !c.refused);
        ASSERT_TRUE(AddBan("10.1.1.1", true));
        if (c.refused) {
            EXPECT_EQ(ReadFile(m_path), text);
            EXPECT_EQ(SavedBans(m_path + ".new").size(), 1u);
        } else {
            EXPECT_EQ(SavedBans(m_path).size(), 2u);
        }
        StopNetwork();
        FreeBanList();
    }
}

// The peer keeps exact addresses in a hashed set and wildcard entries in a list; adding,
// lifting and checking behave as one list.
TEST(PeerBanList, ExactAndWildcardEntries) {
    RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
    peer->AddToBanList("10.0.0.1", 0);
    peer->AddToBanList("10.0.0.1", 0);  // once is enough to lift it again
    peer->AddToBanList("192.168.*", 0);
    peer->AddToBanList("", 0);
    peer->AddToBanList("1234567890123456", 0);  // longer than an address: ignored
    struct Case {
        const char* address;
        bool banned;
    };
    const Case before[] = {{"10.0.0.1", true},         {"10.0.0.10", false},   {"10.0.0.", false},
                           {"192.168.4.4", true},      {"192.169.4.4", false}, {"", false},
                           {"1234567890123456", false}};
    for (const Case& c : before) EXPECT_EQ(peer->IsBanned(c.address), c.banned) << c.address;

    peer->RemoveFromBanList("10.0.0.1");
    EXPECT_FALSE(peer->IsBanned("10.0.0.1"));
    EXPECT_TRUE(peer->IsBanned("192.168.0.1"));
    peer->RemoveFromBanList("192.168.*");
    EXPECT_FALSE(peer->IsBanned("192.168.0.1"));

    // A timed ban lapses; a permanent one given later for the same address replaces it.
    peer->AddToBanList("10.0.0.2", 1);
    peer->AddToBanList("10.0.0.3", 1);
    peer->AddToBanList("10.0.0.3", 0);
    usleep(20000);
    EXPECT_FALSE(peer->IsBanned("10.0.0.2"));
    EXPECT_TRUE(peer->IsBanned("10.0.0.3"));
    peer->AddToBanList("10.0.0.4", 0);
    peer->AddToBanList("172.16.*", 0);
    peer->ClearBanList();
    EXPECT_FALSE(peer->IsBanned("10.0.0.3"));
    EXPECT_FALSE(peer->IsBanned("172.16.1.1"));
    RakNet::RakPeerInterface::DestroyInstance(peer);
}
