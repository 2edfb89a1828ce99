// Family 130 against bytes packed by hand, its send rows, and what a connected test client
// receives (and does not receive) from the builders.
//
// Packing: bits fill each byte from the top. c8 is 1 + 4 bits up to 15, else 0 + 8 bits; cid
// 1 + 8 bits up to 255, else 0 + 16 bits little-endian; cint 0-255 is 101 + 8 bits, -127..-1
// 100 + the low 8 bits, 256-65535 011 + 16 bits little-endian; floats little-endian (1.5 =
// 3FC00000, 10 = 41200000, 20 = 41A00000, 30 = 41F00000, -2 = C0000000); vec (0, 0, 0) is its
// length alone, 32 zero bits; vec (0, 0, 5) is the length 40A00000 then 7FFF 7FFF FFFF.
// Object 5 after the header 82 and a c8 sub-ID s (1 ssss): 1 0000 0101.
#include "net/family_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RakPeerInterface.h"
#include "core/names.h"
#include "core/settings.h"
#include "net/codec.h"
#include "net/family_game.h"
#include "net/peer.h"
#include "net/send_triples.h"
#include "script/events.h"
#include "testclient/client.h"
#include "unit/net/connected_client_fixture.h"
#include "world/object_pool.h"
#include "world/player_pool.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const CBitWriter& w) {
    return Bytes(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
}

CObjectPool* Place(size_t id) {
    // Fill the table up to the ID; the others are freed again by the test's end.
    CObjectPool* o = nullptr;
    while (!(o = LookupObject(id))) {
        if (!AllocateObject()) return nullptr;
    }
    return o;
}

class FamilyObjectTest : public ::testing::Test {
protected:
    void TearDown() override { ReleaseAllObjects(); }
};

}  // namespace

TEST_F(FamilyObjectTest, PayloadsMatchHandPackedBytes) {
    CObjectPool* first = Place(0);
    CObjectPool* five = Place(5);
    CObjectPool* big = Place(300);
    ASSERT_TRUE(first && five && big);
    first->m_model = 1000;
    big->m_model = -1;
    big->m_position = CVector3(0.0f, 0.0f, 5.0f);
    five->m_position = CVector3(0.0f, 0.0f, 5.0f);
    five->m_rotation = CVector3(0.0f, 0.0f, 5.0f);
    five->m_virtualWorld = 3;

    struct Case {
        const char* label;
        std::function<void(CBitWriter&)> write;
        Bytes bytes;
    };
    const Case cases[] = {
        {"create 0, model 1000, at the origin",
         [&](CBitWriter& w) { WriteObjectCreate(w, *first); },
         {0x82, 0x84, 0x01, 0xF4, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        // 1 0000, 0 + 2C 01, 100 + FF, vec (0, 0, 5), vec (0, 0, 0)
        {"create 300, model -1",
         [&](CBitWriter& w) { WriteObjectCreate(w, *big); },
         {0x82, 0x80, 0xB0, 0x06, 0x7F, 0x80, 0x00, 0x50, 0x20, 0x7F,
          0xBF, 0xFF, 0xBF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00}},
        {"remove 5", [&](CBitWriter& w) { WriteObjectRemove(w, *five); }, {0x82, 0x8C, 0x14}},
        {"move 5 to (0, 0, 5) at 1.5",
         [&](CBitWriter& w) { WriteObjectMoveTo(w, *five, 1.5f); },
         {0x82, 0x94, 0x14, 0x00, 0x02, 0x81, 0x03, 0xFD, 0xFF, 0xFD, 0xFF, 0xFF, 0xFC, 0x00, 0x03, 0x00, 0xFC}},
        {"rotate 5 to (10, 20, 30) at -2",
         [&](CBitWriter& w) {
             five->m_rotation = CVector3(10.0f, 20.0f, 30.0f);
             WriteObjectRotateTo(w, *five, -2.0f);
             five->m_rotation = CVector3(0.0f, 0.0f, 5.0f);
         },
         {0x82, 0x9C, 0x14, 0x00, 0x00, 0x81, 0x04, 0x00, 0x02, 0x81, 0x04, 0x00, 0x03, 0xC1, 0x04, 0x00, 0x00, 0x03,
          0x00}},
        {"move stop 5",
         [&](CBitWriter& w) { WriteObjectMoveStop(w, *five); },
         {0x82, 0xA4, 0x14, 0x00, 0x02, 0x81, 0x03, 0xFD, 0xFF, 0xFD, 0xFF, 0xFF, 0xFC}},
        {"rotate stop 5",
         [&](CBitWriter& w) { WriteObjectRotateStop(w, *five); },
         {0x82, 0xAC, 0x14, 0x00, 0x02, 0x81, 0x03, 0xFD, 0xFF, 0xFD, 0xFF, 0xFF, 0xFC}},
        {"pos 300 at the origin",
         [&](CBitWriter& w) {
             big->m_position = CVector3();
             WriteObjectPos(w, *big);
         },
         {0x82, 0xB0, 0xB0, 0x04, 0x00, 0x00, 0x00, 0x00}},
        {"angle 5",
         [&](CBitWriter& w) { WriteObjectAngle(w, *five); },
         {0x82, 0xBC, 0x14, 0x00, 0x02, 0x81, 0x03, 0xFD, 0xFF, 0xFD, 0xFF, 0xFF, 0xFC}},
        {"world 3 of 5", [&](CBitWriter& w) { WriteObjectVirtualWorld(w, *five); }, {0x82, 0xCC, 0x16, 0x60}},
        // 1 1001, 1 0000 0101, 0 + C8
        {"world 200 of 5",
         [&](CBitWriter& w) {
             five->m_virtualWorld = 200;
             WriteObjectVirtualWorld(w, *five);
         },
         {0x82, 0xCC, 0x15, 0x90}},
    };
    for (const Case& c : cases) {
        CBitWriter w;
        c.write(w);
        EXPECT_EQ(BytesOf(w), c.bytes) << c.label;
    }
}

// An object's messages are ordered on one channel: a removal never overtakes its creation.
TEST_F(FamilyObjectTest, EveryObjectMessageIsOrderedOnChannelZero) {
    struct Row {
        ESend message;
        uint8_t subId;
        PacketPriority priority;
    };
    const Row rows[] = {
        {ESend::ObjectCreate, 0, LOW_PRIORITY},       {ESend::ObjectRemove, 1, LOW_PRIORITY},
        {ESend::ObjectMoveTo, 2, LOW_PRIORITY},       {ESend::ObjectRotateTo, 3, LOW_PRIORITY},
        {ESend::ObjectMoveStop, 4, MEDIUM_PRIORITY},  {ESend::ObjectRotateStop, 5, MEDIUM_PRIORITY},
        {ESend::ObjectPos, 6, LOW_PRIORITY},          {ESend::ObjectAngle, 7, LOW_PRIORITY},
        {ESend::ObjectVirtualWorld, 9, LOW_PRIORITY},
    };
    for (const Row& r : rows) {
        const SSendEntry& entry = SendRow(r.message);
        EXPECT_EQ(entry.family, 130) << entry.builder;
        EXPECT_EQ(entry.subId, r.subId) << entry.builder;
        EXPECT_FALSE(entry.stamped) << entry.builder;
        EXPECT_EQ(entry.triple.priority, r.priority) << entry.builder;
        EXPECT_EQ(entry.triple.reliability, RELIABLE_ORDERED) << entry.builder;
        EXPECT_EQ(entry.triple.channel, 0) << entry.builder;
    }
}

TEST_F(FamilyObjectTest, JoinersAreToldTheObjectCount) {
    for (int i = 0; i < 3; ++i) ASSERT_NE(AllocateObject(), nullptr);
    DeleteObject(LookupObject(1));
    EXPECT_EQ(CurrentPoolCounts().objects, 2u);
}

namespace {

// A real peer and one connected test client.
class FamilyObjectThread : public CConnectedClientTest {
protected:
    void SetUp() override { StartPeerWithClient("objects"); }
    void TearDown() override {
        StopPeer();
        ReleaseAllObjects();
    }
    // Family-130 messages that arrive within the wait, as their bytes.
    std::vector<Bytes> ObjectMessages(int waitMs = 300) { return FamilyBytes(130, waitMs); }
};

}  // namespace

TEST_F(FamilyObjectThread, BuildersSendOnlyForAnObjectInTheTable) {
    CObjectPool* five = Place(5);
    ASSERT_NE(five, nullptr);
    ASSERT_TRUE(DeleteObject(LookupObject(4)));  // a free slot below
    five->m_virtualWorld = 3;

    for (size_t id : {size_t(4), size_t(5000), size_t(65536 + 5)}) {
        SendObjectCreate(id);
        SendObjectRemove(id);
        SendObjectMoveTo(id, 1.0f);
        SendObjectRotateTo(id, 1.0f);
        SendObjectMoveStop(id);
        SendObjectRotateStop(id);
        SendObjectPos(id);
        SendObjectAngle(id);
        SendObjectVirtualWorld(id);
    }
    EXPECT_TRUE(ObjectMessages().empty());

    SendObjectVirtualWorld(5);
    SendObjectRemove(5);
    EXPECT_EQ(ObjectMessages(), (std::vector<Bytes>{{0x82, 0xCC, 0x16, 0x60}, {0x82, 0x8C, 0x14}}));
}
