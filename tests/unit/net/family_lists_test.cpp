/*
 * Compares the records that list messages carry with bit strings packed by hand, then checks that
 * a list message is a two-byte header and one compressed block of those same records. The
 * remaining tests cover what a list request does to the requester's streaming marks and counts,
 * and that he is left out of his own player list. The writers read the global pools and tables, so
 * a test fills these first and then writes into a local CBitWriter; no peer is started. Expected
 * IDs and counts hold only if the pools start empty, which is why the fixture releases them after
 * each test.
 */
#include "net/family_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/car_colours.h"
#include "core/weapon_data.h"
#include "net/codec.h"
#include "unit/net/wire_helpers.h"
#include "world/blip_pool.h"
#include "world/checkpoint_pool.h"
#include "world/client_files.h"
#include "world/object_pool.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"
#include "world/spawn_api.h"
#include "world/spawn_pool.h"
#include "world/sphere_pool.h"
#include "world/vehicle_pool.h"

namespace {

// These 32 zero bits stand for a float 0.0 as well as for a zero vector, which is sent as its
// length alone. The spaces in the bit strings are only for reading.
const std::string kZeroFloat = "00000000 00000000 00000000 00000000 ";

class Lists : public ::testing::Test {
protected:
    // RecordsByHand also calls this itself after each case, so it runs again on pools that are
    // already empty and must cope with that.
    void TearDown() override {
        FreeSpawnTables();
        ReleaseAllObjects();
        ReleaseAllVehicles();
        ReleaseAllPickups();
        ReleaseAllCheckpoints();
        ReleaseAllSpheres();
        ReleaseAllBlips();
        ReleaseAllPlayers();
        FreeWeaponData();
        ReleaseAllCustomColours();
    }
};

}  // namespace

// Records worked out by hand: c8 is "1 nnnn" below 16, cid "1 bbbbbbbb" below 256, cuint
// "10 bbbbbbbb" below 256, cint "101 bbbbbbbb" for 0..255 and "011" with the low byte first for
// 256..65535, a zero vec is its zero magnitude.
TEST_F(Lists, RecordsByHand) {
    struct Case {
        const char* name;
        // These are plain function pointers, so the lambdas cannot capture anything: a setup
        // reaches its writer only through the global pools.
        void (*setup)();
        void (*write)(CBitWriter&);
        std::string bits;
    };
    const Case cases[] = {
        {"no spawn classes", [] {}, WriteSpawnClassRecords, "1 0000"},
        {"custom colour: red, green, blue, alpha", [] { AllocateCustomColour()->m_colour = 0x80010203u; },
         WriteColourRecords, "1 00000001  1 00000000  1 0001  1 0010  1 0011  0 10000000"},
        {"class with weapons in slots 0 and 3",
         [] {
             CSpawnClass* c = AllocateSpawnClass();
             c->m_team = 0;
             // A used weapon slot is a 1 bit, the weapon as c8 and the ammo as cuint: 5 with 100
             // rounds is 1, 1 0101, 10 01100100. An empty slot costs a single 0 bit, so slots 1
             // and 2 are the two zeros before weapon 12.
             c->m_weapons[0] = 5;
             c->m_ammo[0] = 100;
             c->m_weapons[3] = 12;
             c->m_ammo[3] = 7;
         },
         WriteSpawnClassRecords,
         "1 0001  1 0000  1 0000  1 0000  1 0000  1 0000 " + kZeroFloat + kZeroFloat +
             "1 1 0101 10 01100100  0  0  1 1 1100 10 00000111  0 0 0 0 0 0 0 0"},
        {"spawn screen at the origin",
         [] {
             CSpawnScreen* s = AllocateSpawnScreen();
             // The angle and the three vectors each come out as 32 zero bits, so this case fixes
             // their total length but not their order.
             s->m_angle = 0.0f;
             s->m_playerPosition = s->m_cameraPosition = s->m_cameraLookAt = CVector3{0, 0, 0};
         },
         WriteSpawnScreenRecords, "1 0001  1 0000 " + kZeroFloat + kZeroFloat + kZeroFloat + kZeroFloat},
        {"second slot only: the walk skips the empty one",
         [] {
             AllocateObject();
             CObjectPool* o = AllocateObject();
             o->m_model = 42;
             // Coordinates travel in hundredths: 1.0 appears as 100, the 0 01100100 in the
             // expected bits.
             o->m_position = CVector3{1, 0, 0};
             o->m_virtualWorld = 7;
             // The first object is deleted only after the second exists, so the second keeps ID 1.
             // The record count is then 1, the objects present, not the highest slot in use.
             DeleteObject(LookupObject(0));
         },
         WriteObjectRecords,
         "1 00000001  1 00000001  101 00101010  1 0 01100100 1  1 1 0000 1  1 1 0000 1 " + kZeroFloat + "1 0111"},
        {"no objects", [] {}, WriteObjectRecords, "1 00000000"},
        {"model 97 with its two floats, health 999.9 as 249, RGB colours without a palette",
         [] {
             // TearDown does not free the palette, so a vehicle case clears it itself before
             // relying on its contents.
             FreePalette();
             CVehiclePool* v = AllocateVehicle();
             // Model 97 adds two floats ahead of the three single 0 bits; the model 90 record in
             // the next case goes straight on to those bits.
             v->m_model = 97;
             // Health is sent as a quarter, cut off and not rounded: 999.9 / 4 is 249.975 and goes
             // out as 249.
             v->m_health = 999.9f;
         },
         WriteVehicleRecords,
         "1 00000001  1 00000000  101 01100001  1 1 0000 1  1 1 0000 1  1 1 0000 1 " + kZeroFloat +
             "0 11111001  1 0000  1 0000 1 0000 1 0000 1 0000 1 0000 1 0000  1 0001  1 0000 " + kZeroFloat +
             kZeroFloat +
             "0 0 0  1 0000  1 0000  0  1 0000 1 0000 1 0000 1 0000 1 0000 1 0000  1 0000 1 0000 1 0000 1 0000 "
             " 10 00000000  10 00000000  0  0 11111111  1 0000  1 0010  1 0000  1 00000000"},
        {"palette colours when both name an entry",
         [] {
             FreePalette();
             CreatePaletteColour(1, 2, 3);
             CreatePaletteColour(200, 0, 15);
             CVehiclePool* v = AllocateVehicle();
             v->m_model = 90;
             // The two indexes are crossed against the order of creation, so swapped colours would
             // show: entry 1 (200, 0, 15) has to come first, then entry 0 (1, 2, 3). The value 15
             // is also the largest that fits the short c8 form.
             v->m_colour1 = 1;
             v->m_colour2 = 0;
             v->m_health = 0.0f;
         },
         WriteVehicleRecords,
         "1 00000001  1 00000000  101 01011010  1 1 0000 1  1 1 0000 1  1 1 0000 1 " + kZeroFloat +
             "1 0000  1 0000  0 11001000 1 0000 1 1111  1 0001 1 0010 1 0011  1 0001  1 0000 "
             "0 0 0  1 0000  1 0000  0  1 0000 1 0000 1 0000 1 0000 1 0000 1 0000  1 0000 1 0000 1 0000 1 0000 "
             " 10 00000000  10 00000000  0  0 11111111  1 0000  1 0010  1 0000  1 00000000"},
        {"checkpoint: c32 colours, the list byte", [] { AllocateCheckpoint(); }, WriteCheckpointRecords,
         "1 00000001  1 1 0000 " + kZeroFloat + kZeroFloat +
             "1 0000  1 1 1 0 11111111  1 1 1 1 0000  1 1 1 1 0000  1 0000  1 0000"},
        {"sphere: c8 colours", [] { AllocateSphere()->m_radius = 0.0f; }, WriteSphereRecords,
         "1 00000001  1 1 0000 " + kZeroFloat + kZeroFloat + "1 0000  1 0000 0 10000000 0 11111111  1 0000"},
        {"blip", [] { AllocateBlip(); }, WriteBlipRecords,
         "1 00000001  1 0000  1 0000  1 0000  1 0010  1 0010  1 0000  1 00000000 " + kZeroFloat},
        {"weapon record in slot 4",
         [] {
             // Other weapon records would raise the leading count, so the table is emptied before
             // the single record is made.
             FreeWeaponData();
             CWeaponData* d = CreateWeaponData(4);
             d->slot = 4;
             d->weaponId = 4;
             // 300 is 012C in hex and no longer fits one byte, so it takes the longer cuint form:
             // 01, then 2C, then 01.
             d->clipAmmo = 300;
         },
         WriteWeaponRecords,
         "1 0001  1 0100  1 0100  10 00000000  10 00000000  10 00000000  01 00101100 00000001  10 00000000 "
         " 10 00000000 " +
             kZeroFloat + kZeroFloat + kZeroFloat + kZeroFloat + kZeroFloat + kZeroFloat + "100 11111111"},
        {"picked-up pickup",
         [] {
             CPickupPool* p = AllocatePickup();
             // 1240 is 04D8 in hex, sent after 011 with the low byte D8 first.
             p->m_model = 1240;
             p->SetFlag(PICKUP_PICKED_UP, true);
         },
         WritePickupRecords,
         "1 00000001  1 00000000  011 11011000 00000100  1 1 0000 1  1 1 0000 1  1 1 0000 1  1  1 0000"},
    };
    for (const Case& c : cases) {
        c.setup();
        CBitWriter w;
        c.write(w);
        EXPECT_EQ(WrittenBytes(w), BitsToBytes(c.bits)) << c.name;
        // Without this, entries from one case would raise the counts and shift the IDs in later
        // cases that use the same pool.
        TearDown();
    }
}

// The whole message: 127, the sub-ID, then one block that inflates to the records.
TEST_F(Lists, MessageIsHeaderAndOneBlock) {
    // One entry of each kind makes every block hold a real record and not just a zero count.
    // Default values will do, since both sides are written from the same pools.
    AllocateSpawnClass();
    AllocateSpawnScreen();
    AllocateObject();
    struct Case {
        void (*message)(CBitWriter&);
        void (*records)(CBitWriter&);
        uint8_t subId;
    };
    AllocateVehicle();
    AllocatePickup();
    AllocateCheckpoint();
    AllocateSphere();
    AllocateBlip();
    const Case cases[] = {
        {WriteVehicleList, WriteVehicleRecords, 22},         {WriteCheckpointList, WriteCheckpointRecords, 25},
        {WriteSphereList, WriteSphereRecords, 26},           {WriteBlipList, WriteBlipRecords, 27},
        {WritePickupList, WritePickupRecords, 24},           {WriteSpawnClassList, WriteSpawnClassRecords, 19},
        {WriteSpawnScreenList, WriteSpawnScreenRecords, 20}, {WriteObjectList, WriteObjectRecords, 23}};
    for (const Case& c : cases) {
        CBitWriter message, records;
        c.message(message);
        c.records(records);
        CBitReader r(message.GetData(), message.GetNumberOfBytesUsed());
        EXPECT_EQ(r.ReadUInt8(), 127);
        EXPECT_EQ(r.ReadUInt8(), c.subId);
        CBitWriter inflated;
        // The expected side comes from the record writers themselves, whose bits RecordsByHand
        // checks; this test adds only the header, the inflated size and the unchanged content.
        EXPECT_EQ(r.ReadCompressedBlock(inflated), records.GetNumberOfBytesUsed());
        EXPECT_EQ(WrittenBytes(inflated), WrittenBytes(records)) << int(c.subId);
    }
}

// A repeated list request: everything listed is told and not streamed in for him, and his
// counts go down by what was streamed in, never below 0.
TEST_F(Lists, ResetsLowerTheRequestersCounts) {
    CPlayerPool* player = AllocatePlayer(3);
    ASSERT_NE(player, nullptr);
    CVehiclePool* streamed = AllocateVehicle();
    CVehiclePool* other = AllocateVehicle();
    streamed->SetStreamedFor(3, true);
    streamed->SetStreamedFor(4, true);
    CPickupPool* pickup = AllocatePickup();
    pickup->SetStreamedFor(3, true);
    player->m_streamedVehicles = 1;
    player->m_streamedPickups = 0;  // already low: stays at 0

    ResetListedVehiclesFor(*player);
    ResetListedPickupsFor(*player);
    EXPECT_EQ(player->m_streamedVehicles, 0);
    EXPECT_EQ(player->m_streamedPickups, 0);
    for (CVehiclePool* v : {streamed, other}) {
        EXPECT_FALSE(v->IsStreamedFor(3));
        EXPECT_TRUE(v->IsKnownTo(3));
    }
    EXPECT_TRUE(streamed->IsStreamedFor(4));  // another player's byte is his own
    EXPECT_FALSE(pickup->IsStreamedFor(3));
    // The player's byte can hold other flags too, so only the known bit is compared.
    EXPECT_EQ(pickup->PlayerByte(3) & PICKUP_KNOWN, PICKUP_KNOWN);

    CCheckpointPool* checkpoint = AllocateCheckpoint();
    CSpherePool* sphere = AllocateSphere();
    checkpoint->m_streamed[3] = 1;
    sphere->m_streamed[3] = 1;
    // The count is set one higher than the single checkpoint streamed in, so ending at 1 shows
    // that the reset subtracts what it cleared and does not simply set 0.
    player->m_streamedCheckpoints = 2;
    player->m_streamedSpheres = 1;
    ResetListedCheckpointsFor(*player);
    ResetListedSpheresFor(*player);
    EXPECT_EQ(player->m_streamedCheckpoints, 1);
    EXPECT_EQ(player->m_streamedSpheres, 0);
    EXPECT_EQ(checkpoint->m_streamed[3], 0);
    EXPECT_EQ(sphere->m_streamed[3], 0);
    EXPECT_TRUE(checkpoint->IsShownTo(3));
    EXPECT_TRUE(sphere->IsShownTo(3));

    // Asked again: nothing is streamed in any more, so nothing is lowered.
    player->m_streamedVehicles = 5;
    ResetListedVehiclesFor(*player);
    EXPECT_EQ(player->m_streamedVehicles, 5);
}

// The requester is left out: alone he gets 7F 15 and a block inflating to 80; a player who has
// not joined is his ID and a 0 bit.
TEST_F(Lists, PlayerListSkipsTheRequester) {
    CPlayerPool* me = AllocatePlayer(2);
    ASSERT_NE(me, nullptr);
    CBitWriter alone;
    WritePlayerList(alone, *me);
    CBitReader r(alone.GetData(), alone.GetNumberOfBytesUsed());
    EXPECT_EQ(r.ReadUInt8(), 0x7F);
    EXPECT_EQ(r.ReadUInt8(), 0x15);
    CBitWriter inflated;
    r.ReadCompressedBlock(inflated);
    // 80 is the count 0 as c8, 1 0000, filled up with three zero bits.
    EXPECT_EQ(WrittenBytes(inflated), std::vector<uint8_t>{0x80});

    ASSERT_NE(AllocatePlayer(5), nullptr);
    CBitWriter records;
    WritePlayerRecords(records, *me);
    // The count leaves out the requester as well: two players exist, but it says 1, followed by ID
    // 5 and the 0 bit. Packed, this is 8D 40.
    EXPECT_EQ(WrittenBytes(records), BitsToBytes("1 0001  1 0101  0"));
}
