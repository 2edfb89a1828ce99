// Train carriages on records built directly: the carriage record and its table, the 13 that
// CreateTrains makes, their destruction with riders, the train messages and the train list
// against bit strings worked out from the wire layout, the family-128 train reports, and the
// vehicle stream limit that the carriages lower.
#include "net/trains.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "net/codec.h"
#include "net/family_lists.h"
#include "net/family_player.h"
#include "net/family_player_handlers.h"
#include "net/family_vehicle.h"
#include "net/streaming.h"
#include "net/vehicle_entry.h"
#include "unit/net/wire_helpers.h"
#include "world/entity_kinds.h"
#include "world/player_pool.h"
#include "world/train_pool.h"
#include "world/vehicle_pool.h"

namespace {

std::string g_events;

bool Record(const char* name, const SEventArg* args, size_t count) {
    g_events += name;
    g_events += "(";
    for (size_t i = 0; i < count; ++i) {
        if (i) g_events += ",";
        if (args[i].type == EEventArg::Player) g_events += "P";
        g_events += std::to_string(args[i].value);
    }
    g_events += ")";
    return true;
}

class Trains : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseAllEntityKinds();
        g_events.clear();
        SetPlayerEventSink(&Record);
        g_settings.trains = true;
    }
    void TearDown() override {
        SetPlayerEventSink(nullptr);
        ReleaseAllEntityKinds();
        g_settings.trains = true;
    }
    void Report(CPlayerPool& who, uint8_t sub, const std::function<void(CBitWriter&)>& payload) {
        CBitWriter out;
        BeginPlayerActionMessage(sub, out);
        payload(out);
        ProcessPlayerAction(who, sub, out.GetData(), out.GetNumberOfBytesUsed(), 16);
    }
    void EntryState(CPlayerPool& who, uint8_t kind, uint32_t train, uint32_t seat) {
        Report(who, PA_VEHICLE_ENTRY_STATE, [&](CBitWriter& o) {
            o.WriteC8(kind);
            o.WriteCompactUInt(train);
            o.WriteCompactUInt(seat);
        });
    }
    void Entered(CPlayerPool& who, uint16_t train, uint8_t seat, uint8_t value) {
        Report(who, PA_ENTERED_TRAIN, [&](CBitWriter& o) {
            o.WriteCompactId(train);
            o.WriteC8(seat);
            o.WriteC8(value);
        });
    }
};

TEST_F(Trains, CreateTrainsMakesThirteenCarriagesOnTheirTracks) {
    CreateTrains();
    ASSERT_EQ(TrainCount(), 13u);
    struct Expect {
        uint8_t track, carriage, train;
    };
    const Expect expect[13] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 1}, {0, 4, 1}, {1, 0, 0}, {1, 1, 0},
                               {1, 2, 1}, {1, 3, 1}, {1, 4, 2}, {1, 5, 2}, {1, 6, 3}, {1, 7, 3}};
    for (size_t id = 0; id < 13; ++id) {
        const CTrainPool* t = LookupTrain(id);
        ASSERT_NE(t, nullptr) << id;
        EXPECT_EQ(t->GetID(), id);
        EXPECT_EQ(t->m_track, expect[id].track) << id;
        EXPECT_EQ(t->m_carriage, expect[id].carriage) << id;
        EXPECT_EQ(t->m_train, expect[id].train) << id;
    }
    EXPECT_EQ(FindFreeTrainSlot(), MAX_TRAINS);
    EXPECT_EQ(CreateTrain(), nullptr) << "a 14th carriage";
    CreateTrains();
    EXPECT_EQ(TrainCount(), 13u) << "a second call finds no free slot";

    // The live count reaches 127/17 through the row.
    EXPECT_EQ(LiveCount(EntityKindInfo(EntityKind::Train)), 13u);
}

TEST_F(Trains, ACarriageHasSeatsButNoDriverNoFlagsAndKindTwo) {
    CTrainPool* t = CreateTrain();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetVehicleKind(), VEHICLE_KIND_CARRIAGE);
    EXPECT_EQ(t->GetHealth(), 1000.0f);
    t->SetSeatOccupant(1, 7);
    t->SetSeatOccupant(3, SEAT_RESERVED);
    EXPECT_EQ(t->GetOccupiedSeatCount(), 1) << "a reserved seat does not count";
    t->SetSeatOccupant(0, 8);
    EXPECT_EQ(t->GetOccupiedSeatCount(), 2) << "seat 0 counts in a carriage";
    t->SetSeatOccupant(4, 9);
    EXPECT_EQ(t->GetSeatOccupant(4), SEAT_EMPTY) << "no fifth seat";
    EXPECT_EQ(t->GetOccupiedSeatCount(), 2);
    t->SetDriver(7);
    EXPECT_EQ(t->GetDriver(), SEAT_EMPTY) << "no driver even while ridden";
    t->SetWrecked(true);
    t->SetEnterExitPending(true);
    t->SetLastUsedTime(5);
    EXPECT_FALSE(t->GetWrecked());
    EXPECT_FALSE(t->GetEnterExitPending());
    EXPECT_EQ(t->GetLastUsedTime(), 0u);
}

// Bit strings from the layout: header bytes 129 and the sub-ID, then each c8 as 1 and the low
// nibble when the high nibble is 0.
TEST_F(Trains, TrainMessagesMatchTheirBits) {
    CreateTrains();
    struct Case {
        size_t id;
        const char* create;
        const char* remove;
    };
    const Case cases[] = {
        // ID 0, carriage 0, track 0
        {0, "10000001 00010101  1 0000  1 0000  1 0000", "10000001 00010110  1 0000"},
        // ID 5, carriage 0, track 1
        {5, "10000001 00010101  1 0101  1 0000  1 0001", "10000001 00010110  1 0101"},
        // ID 12, carriage 7, track 1
        {12, "10000001 00010101  1 1100  1 0111  1 0001", "10000001 00010110  1 1100"},
    };
    for (const Case& c : cases) {
        CBitWriter create;
        WriteTrainCreate(create, *LookupTrain(c.id));
        EXPECT_EQ(WrittenBytes(create), BitsToBytes(c.create)) << c.id;
        CBitWriter remove;
        WriteTrainRemove(remove, static_cast<uint16_t>(c.id));
        EXPECT_EQ(WrittenBytes(remove), BitsToBytes(c.remove)) << c.id;
    }
    // The expected bytes, worked out by hand from the bit layout.
    CBitWriter last;
    WriteTrainCreate(last, *LookupTrain(12));
    EXPECT_EQ(WrittenBytes(last), (std::vector<uint8_t>{0x81, 0x15, 0xE5, 0xE2}));
}

TEST_F(Trains, TrainListHoldsEveryCarriageInSlotOrder) {
    CBitWriter empty;
    WriteTrainRecords(empty);
    EXPECT_EQ(WrittenBytes(empty), BitsToBytes("1 0000"));

    // Slots 0 and 1 used, then slot 0 freed: one record, for slot 1.
    CTrainPool* a = CreateTrain();
    CTrainPool* b = CreateTrain();
    ASSERT_TRUE(a && b);
    b->m_carriage = 7;
    b->m_track = 1;
    CBitWriter two;
    WriteTrainRecords(two);
    EXPECT_EQ(WrittenBytes(two), BitsToBytes("1 0010  1 0000 1 0000 1 0000  1 0001 1 0111 1 0001"));
    ASSERT_TRUE(ReleaseTrainSlot(0));
    CBitWriter one;
    WriteTrainRecords(one);
    EXPECT_EQ(WrittenBytes(one), BitsToBytes("1 0001  1 0001 1 0111 1 0001"));

    // The whole message: header 127/30, then the records as one compressed block.
    CBitWriter list;
    WriteTrainList(list);
    CBitReader r(list.GetData(), list.GetNumberOfBytesUsed());
    EXPECT_EQ(r.ReadUInt8(), 127);
    EXPECT_EQ(r.ReadUInt8(), 30);
    CBitWriter inflated;
    r.ReadCompressedBlock(inflated);
    EXPECT_EQ(WrittenBytes(inflated), WrittenBytes(one));
}

// A rider, one mid-entry (his seat at 254, not counted) and one in a road vehicle: the first two
// are left without a vehicle, the third keeps his; the next carriages take IDs 0-12 again.
TEST_F(Trains, DestroyedCarriagesLeaveNoRider) {
    CreateTrains();
    CPlayerPool* rider = AllocatePlayer(1);
    CPlayerPool* entering = AllocatePlayer(2);
    CPlayerPool* driver = AllocatePlayer(3);
    CVehiclePool* car = AllocateVehicle();
    ASSERT_TRUE(rider && entering && driver && car);
    Entered(*rider, 2, 1, 0);
    EntryState(*entering, 100, 3, 2);
    ASSERT_EQ(LookupTrain(3)->GetSeatOccupant(2), SEAT_RESERVED);
    ASSERT_EQ(LookupTrain(3)->GetOccupiedSeatCount(), 0);
    driver->m_vehicle = VehicleTable.HandleOf(car);

    SetTrainsEnabled(false);
    EXPECT_EQ(TrainCount(), 0u);
    EXPECT_FALSE(g_settings.trains);
    for (CPlayerPool* p : {rider, entering}) {
        EXPECT_TRUE(p->m_vehicle.IsNull()) << int(p->Id());
        EXPECT_TRUE(p->m_entryVehicle.IsNull()) << int(p->Id());
        EXPECT_EQ(p->m_entryDoor, ENTRY_DOOR_NONE);
        EXPECT_FALSE(p->m_passenger);
    }
    EXPECT_EQ(ResolveAnyVehicle(driver->m_vehicle), car);

    SetTrainsEnabled(false);  // already off: nothing
    SetTrainsEnabled(true);
    EXPECT_EQ(TrainCount(), 13u);
    EXPECT_EQ(LookupTrain(2)->GetSeatOccupant(1), SEAT_EMPTY);
    SetTrainsEnabled(true);  // already on: no carriage added or replaced
    EXPECT_EQ(TrainCount(), 13u);

    // His next train passenger sync names a carriage that exists again, but the old handle does
    // not reach it; a negative carriage is invalid.
    EXPECT_EQ(ResolveAnyVehicle(rider->m_vehicle), nullptr);
    Report(*rider, PA_TRAIN_PASSENGER_SYNC, [&](CBitWriter& o) {
        o.WriteCompactShort(-1);
        o.WriteVector(1.0f, 2.0f, 3.0f);
        o.WriteC8(1);
    });
    EXPECT_TRUE(rider->m_vehicle.IsNull());
    EXPECT_NEAR(rider->m_position.x, 1.0f, 0.01f) << "the report was still stored";
}

TEST_F(Trains, TrainReportsSeatAndFreeThePlayer) {
    CreateTrains();
    CPlayerPool* p = AllocatePlayer(4);
    CPlayerPool* q = AllocatePlayer(6);
    ASSERT_TRUE(p && q);

    Entered(*q, 5, 2, 0);
    Entered(*p, 5, 2, 9);  // takes q's seat: q is out
    EXPECT_EQ(g_events, "onPlayerEnteredTrain(P6,0)onPlayerEnteredTrain(P4,9)");
    CTrainPool* t = LookupTrain(5);
    EXPECT_EQ(ResolveAnyVehicle(p->m_vehicle), t);
    EXPECT_TRUE(p->m_passenger);
    EXPECT_EQ(p->m_seat, 2);
    EXPECT_EQ(t->GetSeatOccupant(2), 4);
    EXPECT_TRUE(q->m_vehicle.IsNull());
    EXPECT_EQ(q->m_entryDoor, ENTRY_DOOR_NONE);

    g_events.clear();
    Report(*p, PA_EXITED_TRAIN, [&](CBitWriter& o) {
        o.WriteCompactId(5);
        o.WriteC8(3);
    });
    EXPECT_EQ(g_events, "onPlayerExitedTrain(P4,3)");
    EXPECT_TRUE(p->m_vehicle.IsNull());
    EXPECT_FALSE(p->m_passenger);
    EXPECT_EQ(p->m_seat, 0);
    EXPECT_EQ(t->GetSeatOccupant(2), SEAT_EMPTY);

    // Carriages 13 and beyond do not exist; nothing is raised.
    g_events.clear();
    Entered(*p, 13, 1, 0);
    EXPECT_EQ(g_events, "");
    EXPECT_TRUE(p->m_vehicle.IsNull());

    // The train passenger sync seats him like the passenger sync.
    Report(*p, PA_TRAIN_PASSENGER_SYNC, [&](CBitWriter& o) {
        o.WriteCompactShort(12);
        o.WriteVector(0.0f, 0.0f, 0.0f);
        o.WriteC8(3);
    });
    EXPECT_EQ(ResolveAnyVehicle(p->m_vehicle), LookupTrain(12));
    EXPECT_EQ(LookupTrain(12)->GetSeatOccupant(3), 4);
}

// A handler of "onPlayerExitedTrain" that switches the trains off: nothing is sent for the
// carriage that went, but he is still no passenger.
TEST_F(Trains, ExitedTrainClearsThePassengerEvenWhenTheHandlerRemovedTheCarriage) {
    CreateTrains();
    CPlayerPool* p = AllocatePlayer(4);
    ASSERT_NE(p, nullptr);
    Entered(*p, 5, 2, 0);
    ASSERT_TRUE(p->m_passenger);
    SetPlayerEventSink([](const char*, const SEventArg*, size_t) {
        SetTrainsEnabled(false);
        return true;
    });
    Report(*p, PA_EXITED_TRAIN, [&](CBitWriter& o) {
        o.WriteCompactId(5);
        o.WriteC8(0);
    });
    EXPECT_EQ(TrainCount(), 0u);
    EXPECT_TRUE(p->m_vehicle.IsNull());
    EXPECT_FALSE(p->m_passenger);
    EXPECT_EQ(p->m_seat, 0);
}

// 75 kind 100: the train and the seat are checked as read, before any narrowing.
TEST_F(Trains, TrainEntryReservesOnlyARealSeatOfARealCarriage) {
    CreateTrains();
    CPlayerPool* p = AllocatePlayer(4);
    ASSERT_NE(p, nullptr);
    struct Case {
        uint32_t train, seat;
        bool reserves;
    };
    const Case cases[] = {
        {3, 0, true},   {3, 3, true},      {3, 4, false},           {3, 256, false}, {3, 0xFFFFFFFFu, false},
        {13, 0, false}, {65539, 0, false}, {0xFFFFFFFFu, 0, false},
    };
    for (const Case& c : cases) {
        SetTrainsEnabled(false);
        SetTrainsEnabled(true);
        p->m_entryVehicle = CEntityHandle{};
        p->m_entryDoor = ENTRY_DOOR_NONE;
        EntryState(*p, 100, c.train, c.seat);
        CTrainPool* t = LookupTrain(3);
        const uint8_t narrowed = static_cast<uint8_t>(c.seat & 3);
        EXPECT_EQ(t->GetSeatOccupant(narrowed) == SEAT_RESERVED, c.reserves) << c.train << " " << c.seat;
        EXPECT_EQ(ResolveAnyVehicle(p->m_entryVehicle) == t, c.reserves) << c.train << " " << c.seat;
        if (c.reserves) EXPECT_EQ(p->m_entryDoor, c.seat);
    }
    // 101 changes nothing and raises nothing.
    g_events.clear();
    EntryState(*p, 101, 3, 0);
    EXPECT_EQ(g_events, "");
}

// A rider's seat and the seat an entry reserved are both free once they have left.
TEST_F(Trains, ALeavingPlayersSeatIsFreed) {
    CreateTrains();
    CPlayerPool* p = AllocatePlayer(4);
    CPlayerPool* q = AllocatePlayer(5);
    ASSERT_TRUE(p && q);
    Entered(*p, 7, 1, 0);
    EntryState(*q, 100, 7, 3);
    ASSERT_EQ(LookupTrain(7)->GetSeatOccupant(1), 4);
    ASSERT_EQ(LookupTrain(7)->GetSeatOccupant(3), SEAT_RESERVED);
    for (CPlayerPool* leaving : {p, q}) {
        ReleaseVehiclesOnLeave(*leaving);
        ReleasePlayerVehicle(leaving);
        DeletePlayer(leaving);
    }
    EXPECT_EQ(g_events, "onPlayerEnteredTrain(P4,0)") << "no event on the way out";
    EXPECT_EQ(LookupTrain(7)->GetSeatOccupant(1), SEAT_EMPTY);
    EXPECT_EQ(LookupTrain(7)->GetSeatOccupant(3), SEAT_EMPTY);
    EXPECT_EQ(LookupTrain(7)->GetOccupiedSeatCount(), 0);
}

// 111 empty vehicles in range: the pass streams in as many as the limit allows, 110 without
// carriages and 97 with the 13.
TEST_F(Trains, CarriagesLowerTheVehicleStreamLimit) {
    struct Case {
        bool trains;
        int32_t limit;
    };
    for (const Case& c : {Case{false, 110}, Case{true, 97}}) {
        ReleaseAllEntityKinds();
        g_settings.stream_radius = 250;
        CPlayerPool* player = AllocatePlayer(3);
        ASSERT_NE(player, nullptr);
        player->m_joined = true;
        if (c.trains) CreateTrains();
        for (int i = 0; i < 111; ++i) {
            CVehiclePool* v = AllocateVehicle();
            v->m_position = {static_cast<float>(10 + i), 0.0f, 0.0f};
            v->SetKnownTo(3, true);
        }
        StreamVehiclesFor(*player);
        EXPECT_EQ(player->m_streamedVehicles, c.limit) << c.trains;
        EXPECT_TRUE(LookupVehicle(110)->IsStreamedFor(3)) << "the last one came in, evicting the farthest";
    }
}

}  // namespace
