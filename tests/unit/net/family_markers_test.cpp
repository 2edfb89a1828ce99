// Families 132, 133, 141 and 140 against bytes packed by hand, and the shown marks that the
// creation and removal builders keep (the peer is not running here, so nothing is sent).
//
// Packing: bits fill each byte from the top; c8 is 1 + 4 bits up to 15, else 0 + 8 bits; cid
// 1 + 8 bits up to 255, else 0 + 16 bits little-endian; uint16 16 bits little-endian; c32 is one
// bit per upper byte (1: zero, else 0 + the rest raw), then the low byte as c8; float 2.0 is
// 00 00 00 40; vec (0, 0, 0) is 32 zero bits.
#include <gtest/gtest.h>

#include <vector>

#include "net/codec.h"
#include "net/family_blip.h"
#include "net/family_checkpoint.h"
#include "net/family_sound.h"
#include "net/family_sphere.h"
#include "world/blip_pool.h"
#include "world/checkpoint_pool.h"
#include "world/player_pool.h"
#include "world/sphere_pool.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const CBitWriter& w) {
    return Bytes(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
}

template <typename Record, typename Write>
Bytes Written(const Record& record, Write write) {
    CBitWriter w;
    write(w, record);
    return BytesOf(w);
}

TEST(FamilyMarkersTest, CheckpointMessagesMatchHandPackedBytes) {
    CCheckpointPool c300(300);
    CCheckpointPool c0(0);
    // 84 | c8 3: 10011 | uint16 300: 2C 01 | bit 0 | pad
    EXPECT_EQ(Written(c300, WriteCheckpointRemove), (Bytes{0x84, 0x99, 0x60, 0x08}));
    // 84 | c8 8: 11000 | cid 300: 0 + 2C 01 | bit 0 | vec 0
    EXPECT_EQ(Written(c300, WriteCheckpointPos), (Bytes{0x84, 0xC0, 0xB0, 0x04, 0x00, 0x00, 0x00, 0x00}));
    // The new checkpoint: c8 2 | cid 0 | 0 | vec 0 | float 0 | c8 0 | c32 255, 0, 0
    EXPECT_EQ(Written(c0, WriteCheckpointCreate),
              (Bytes{0x84, 0x94, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0E, 0xFF, 0xF0, 0xF0}));
    c0.m_radius = 2.0f;
    EXPECT_EQ(Written(c0, WriteCheckpointRadius), (Bytes{0x84, 0xCC, 0x00, 0x00, 0x00, 0x00, 0x80}));
    // c32 255 costs 12 bits, c32 0 eight.
    EXPECT_EQ(Written(c0, WriteCheckpointColour), (Bytes{0x84, 0xD4, 0x01, 0xDF, 0xFE, 0x1E, 0x00}));
    // A client checkpoint carries bit 1: c8 11 | uint16 0 | 1 | c8 2.
    CCheckpointPool client(0, 3);
    client.m_type = 2;
    EXPECT_EQ(Written(client, WriteCheckpointType), (Bytes{0x84, 0xD8, 0x00, 0x06, 0x40}));
}

TEST(FamilyMarkersTest, SphereMessagesMatchHandPackedBytes) {
    CSpherePool client1(1, 0);
    client1.m_type = 2;
    // c8 11 | cid 1 | 1 | uint8 2 (plain here)
    EXPECT_EQ(Written(client1, WriteSphereType), (Bytes{0x85, 0xDC, 0x06, 0x04}));
    CSpherePool world2(2);
    world2.m_virtualWorld = 7;
    EXPECT_EQ(Written(world2, WriteSphereVirtualWorld), (Bytes{0x85, 0xE4, 0x09, 0x70}));
    // Components travel as their low 8 bits: 300 as 44 (0 + 00101100), 0, 255 (0 + FF).
    CSpherePool world0(0);
    world0.SetColour(300, 0, 255);
    EXPECT_EQ(Written(world0, WriteSphereColour), (Bytes{0x85, 0xD4, 0x00, 0x2C, 0x83, 0xFC}));
    EXPECT_EQ(world0.m_alpha, 255);
}

TEST(FamilyMarkersTest, BlipMessagesMatchHandPackedBytes) {
    CRadarPool blip0(0);
    blip0.m_icon = 5;
    // c8 0 | c8 id 0 | 0 | c8 0, c8 0 | c8 size 2 | c8 type 2 | c8 icon 5 | cid 0 | vec 0
    EXPECT_EQ(Written(blip0, WriteBlipCreate),
              (Bytes{0x8D, 0x84, 0x10, 0x84, 0xA5, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00}));
    CRadarPool blip3(3);
    blip3.m_colour = 44;
    EXPECT_EQ(Written(blip3, WriteBlipColour), (Bytes{0x8D, 0xBC, 0xC2, 0xC0}));
    CRadarPool client0(0, 1);
    EXPECT_EQ(Written(client0, WriteBlipRemove), (Bytes{0x8D, 0x8C, 0x20}));
    // A display type above 255 travels as its low 8 bits: 258 -> c8 2.
    client0.m_displayType = 258;
    EXPECT_EQ(Written(client0, WriteBlipDisplayType), (Bytes{0x8D, 0x9C, 0x32}));
}

TEST(FamilyMarkersTest, SoundMessagesMatchHandPackedBytes) {
    CBitWriter track;
    WriteFrontEndTrack(track, -1);  // the low 16 bits: cid 0 + FFFF
    EXPECT_EQ(BytesOf(track), (Bytes{0x8C, 0x8B, 0xFF, 0xFC}));
    CBitWriter seen;
    WriteSuspectLastSeen(seen, CVector3{});
    EXPECT_EQ(BytesOf(seen), (Bytes{0x8C, 0x98, 0x00, 0x00, 0x00, 0x00}));
    CBitWriter play;
    WriteSoundCommand(play, SOUND_PLAY, 3);
    EXPECT_EQ(BytesOf(play), (Bytes{0x8C, 0xB4, 0x0C}));
}

class MarkerShownTest : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseAllCheckpoints();
        ReleaseAllClientCheckpoints();
        ReleaseAllSpheres();
        ReleaseAllClientSpheres();
        ReleaseAllPlayers();
    }
};

TEST_F(MarkerShownTest, CreationMarksItsReceiversAndRemovalClearsEveryByteWithoutPeer) {
    AllocatePlayer(0);
    AllocatePlayer(5);
    CCheckpointPool* world = AllocateCheckpoint();
    ASSERT_NE(world, nullptr);
    SendCheckpointCreate(world);
    EXPECT_TRUE(world->IsShownTo(0));
    EXPECT_TRUE(world->IsShownTo(5));
    EXPECT_FALSE(world->IsShownTo(1));  // nobody there
    world->m_shown[100] = 1;            // a stale mark of an empty slot
    SendCheckpointRemove(world);
    for (uint8_t id = 0; id < MAX_PLAYERS; ++id) EXPECT_FALSE(world->IsShownTo(id)) << int(id);

    CSpherePool* mine = AllocateClientSphere(5);
    ASSERT_NE(mine, nullptr);
    SendSphereCreate(mine);
    EXPECT_TRUE(mine->IsShownTo(5));
    EXPECT_FALSE(mine->IsShownTo(0));
    SendSphereRemove(mine);
    EXPECT_FALSE(mine->IsShownTo(5));
}

TEST_F(MarkerShownTest, ClientEntityOfAGoneOwnerIsNeitherSentNorMarked) {
    AllocatePlayer(2);
    CCheckpointPool* c = AllocateClientCheckpoint(2);
    ASSERT_NE(c, nullptr);
    c->AddRef();  // kept past the owner's row
    DeletePlayer(LookupPlayer(2));
    EXPECT_EQ(ClientCheckpointTable.Count(), 0u);
    SendCheckpointCreate(c);
    EXPECT_FALSE(c->IsShownTo(2));
    c->Release();
}

}  // namespace
