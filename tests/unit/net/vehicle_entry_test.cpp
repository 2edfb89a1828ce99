// The seat bookkeeping of vehicle entry and exit: the family-128 vehicle reports run on records
// built directly, and a leaving player's vehicle clean-up. Events are watched through the sink.
#include "net/vehicle_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/codec.h"
#include "net/family_player.h"
#include "net/family_player_handlers.h"
#include "testclient/encoder.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"
#include "world/vehicle_seats.h"

namespace {

// Calls are appended without a separator, so one comparison checks the texts, the number of events
// and their order. Tests with several steps clear it between them.
std::string g_events;
// Makes Record return false, which cancels the event. It stays in force until a test or SetUp
// resets it.
bool g_cancel = false;
// Lets a test act in the middle of an event, as a script handler would, for example by deleting
// the vehicle the event is about.
std::function<void()> g_onEvent;

// Event sink that writes a call as text: a player argument gets "P", a vehicle "V" and any other
// type only its number, as in "onPlayerEnteredVehicle(P3,V0,0)".
bool Record(const char* name, const SEventArg* args, size_t count) {
    g_events += name;
    g_events += "(";
    for (size_t i = 0; i < count; ++i) {
        if (i) g_events += ",";
        if (args[i].type == EEventArg::Player) g_events += "P";
        if (args[i].type == EEventArg::Vehicle) g_events += "V";
        g_events += std::to_string(args[i].value);
    }
    g_events += ")";
    // Runs after the text is complete and before the caller gets its answer, so the code under
    // test goes on with whatever the hook left in the pools.
    if (g_onEvent) g_onEvent();
    return !g_cancel;
}

// Gives each test three players and two vehicles from the real pools. The player IDs 3, 9 and 11
// differ from the vehicle IDs and the seat numbers used here, so a mix-up shows in the event text
// and in the seat fields.
class VehicleEntry : public ::testing::Test {
protected:
    // Record is a plain function, so its state sits in globals that outlive a test and must be
    // reset before the sink goes in.
    void SetUp() override {
        g_events.clear();
        g_cancel = false;
        g_onEvent = nullptr;
        SetPlayerEventSink(&Record);
        p = AllocatePlayer(3);
        b = AllocatePlayer(9);
        c = AllocatePlayer(11);
        v = AllocateVehicle();  // ID 0
        w = AllocateVehicle();  // ID 1
        ASSERT_TRUE(p && b && c && v && w);
    }
    void TearDown() override {
        // The hook and the sink go first, so that releasing the pools cannot call back into a test
        // that is over.
        g_onEvent = nullptr;
        SetPlayerEventSink(nullptr);
        ReleaseAllPlayers();
        ReleaseAllVehicles();
    }
    // Builds a whole player action message, header and payload, and runs it through
    // ProcessPlayerAction as a report of `who`, or of p when `who` is null. The payload callback
    // must write its fields in the order the handler for `sub` reads them.
    void Report(uint8_t sub, const std::function<void(CBitWriter&)>& payload, CPlayerPool* who = nullptr) {
        CBitWriter out;
        BeginPlayerActionMessage(sub, out);
        payload(out);
        ProcessPlayerAction(who ? *who : *p, sub, out.GetData(), out.GetNumberOfBytesUsed(), 16);
    }
    // Puts `q` into `veh` as the server's own records would after 29.
    static void Seat(CPlayerPool& q, CVehiclePool& veh, uint8_t seat) { ApplyEnteredVehicle(q, veh, seat); }

    // The player who reports by default. Tests that delete a player set his pointer to null,
    // because the record is gone.
    CPlayerPool* p = nullptr;
    CPlayerPool* b = nullptr;
    CPlayerPool* c = nullptr;
    // Vehicle 0. EntryStateKinds rebuilds the vehicle pool and has to look this pointer up again.
    CVehiclePool* v = nullptr;
    CVehiclePool* w = nullptr;
};

// A seat field and a player's own record can disagree. A player loses his vehicle to a newcomer
// only when his record also says he sits there; a field that merely names him is overwritten and
// he keeps the vehicle he is in.
TEST_F(VehicleEntry, PassengerSyncTakesTheSeatFromItsHolderOnly) {
    Seat(*b, *v, 2);
    // c's seat field in v is stale: he sits in w now.
    v->SetSeatOccupant(3, c->Id());
    Seat(*c, *w, 1);

    // The vehicle is a signed short, which lets a client send a negative number for no vehicle.
    auto sync = [&](int16_t vehicle, uint8_t seat) {
        Report(PA_PASSENGER_SYNC, [&](CBitWriter& o) {
            o.WriteCompactShort(vehicle);
            o.WriteVector(0.0f, 0.0f, 1.0f);
            o.WriteFloat(45.0f);
            o.WriteC8(seat);
        });
    };
    // b really sits in seat 2, so p takes it and b's record is cleared in full: vehicle, passenger
    // flag, seat and door code.
    sync(0, 2);
    EXPECT_EQ(g_events, "onPlayerUpdate(P3)");
    EXPECT_EQ(PlayerVehicle(*p), v);
    EXPECT_TRUE(p->m_passenger);
    EXPECT_EQ(p->m_seat, 2);
    EXPECT_EQ(v->GetSeatOccupant(2), 3);
    EXPECT_EQ(PlayerVehicle(*b), nullptr);
    EXPECT_FALSE(b->m_passenger);
    EXPECT_EQ(b->m_seat, 0);
    EXPECT_EQ(b->m_entryDoor, ENTRY_DOOR_NONE);

    sync(0, 3);  // a stale holder is only overwritten
    EXPECT_EQ(v->GetSeatOccupant(3), 3);
    EXPECT_EQ(PlayerVehicle(*c), w);
    EXPECT_EQ(w->GetSeatOccupant(1), c->Id());

    // Emptied by hand, so that a vehicle set by either of the next two reports would be seen.
    p->m_vehicle = CEntityHandle{};
    sync(-1, 4);  // negative: no vehicle
    // No vehicle in this test has the ID 2500, so the report must give p no vehicle and leave seat
    // 4 of v alone.
    sync(2500, 4);
    EXPECT_EQ(PlayerVehicle(*p), nullptr);
    EXPECT_EQ(v->GetSeatOccupant(4), SEAT_EMPTY);
}

// The report names only the vehicle; the seat to free comes from the code stored when the entry
// began. The event then carries that seat's number as its third argument.
TEST_F(VehicleEntry, FailedEntryFreesTheSeatOfItsCode) {
    struct Case {
        uint8_t code, reason, seat;
    };
    // Codes 15 and 0 stand for the driver field, 11 for seat 1, 12 for seat 2 and 16 for seat 3.
    // With code 12 the event ends in 2, seat 2 becomes empty, and the driver field and seats 1 and
    // 3 stay reserved.
    const Case cases[] = {{15, 0, 0}, {11, 1, 1}, {12, 2, 2}, {16, 3, 3}, {0, 0, 0}};
    for (const Case& k : cases) {
        g_events.clear();
        // All four places are reserved first, so that freeing a wrong one is noticed.
        v->SetDriver(SEAT_RESERVED);
        for (uint8_t s = 1; s <= 3; ++s) v->SetSeatOccupant(s, SEAT_RESERVED);
        v->SetEnterExitPending(true);
        p->m_entryDoor = k.code;
        p->m_entryVehicle = VehicleTable.HandleOf(v);
        // Passenger values that do not belong to the entry, set so that their reset can be seen.
        p->m_passenger = true;
        p->m_seat = 5;
        Report(PA_FAILED_VEHICLE_ENTRY, [](CBitWriter& o) { o.WriteCompactId(0); });
        EXPECT_EQ(g_events, "onPlayerFailedVehicleEntry(P3,V0," + std::to_string(k.reason) + ")") << int(k.code);
        EXPECT_EQ(v->GetDriver(), k.seat == 0 ? SEAT_EMPTY : SEAT_RESERVED) << int(k.code);
        for (uint8_t s = 1; s <= 3; ++s)
            EXPECT_EQ(v->GetSeatOccupant(s), s == k.seat ? SEAT_EMPTY : SEAT_RESERVED) << int(k.code);
        EXPECT_FALSE(v->GetEnterExitPending());
        EXPECT_EQ(p->m_entryDoor, ENTRY_DOOR_NONE);
        EXPECT_TRUE(p->m_entryVehicle.IsNull());
        EXPECT_FALSE(p->m_passenger);
        EXPECT_EQ(p->m_seat, 0);
    }
    // A seat someone sits in is not freed by a failed entry.
    v->SetSeatOccupant(2, b->Id());
    // b is only named in the seat and his own record does not point at v. The seat stays his
    // because it holds a player's ID and not SEAT_RESERVED.
    p->m_entryDoor = 12;
    Report(PA_FAILED_VEHICLE_ENTRY, [](CBitWriter& o) { o.WriteCompactId(0); });
    EXPECT_EQ(v->GetSeatOccupant(2), b->Id());
}

// Entering takes a seat by the same rule as the passenger sync: b, who really drives v, is put
// out, while c, who is only named in seat 2, keeps w.
TEST_F(VehicleEntry, EnteredAsDriverAndInSeatTwo) {
    Seat(*b, *v, 0);
    // c is named in seat 2 but sits in w.
    v->SetSeatOccupant(2, c->Id());
    Seat(*c, *w, 0);
    v->SetEnterExitPending(true);
    // Stands for the entry that came before; the entered report has to end it by clearing both
    // this handle and the vehicle's pending flag.
    p->m_entryVehicle = VehicleTable.HandleOf(v);

    Report(PA_ENTERED_VEHICLE, [](CBitWriter& o) {
        o.WriteCompactId(0);
        o.WriteC8(0);
    });
    EXPECT_EQ(g_events, "onPlayerEnteredVehicle(P3,V0,0)");
    EXPECT_EQ(v->GetDriver(), 3);
    EXPECT_TRUE(v->GetOccupied());
    EXPECT_FALSE(v->GetEnterExitPending());
    EXPECT_EQ(PlayerVehicle(*p), v);
    EXPECT_TRUE(p->m_entryVehicle.IsNull());
    EXPECT_FALSE(p->m_passenger);
    EXPECT_EQ(PlayerVehicle(*b), nullptr);
    EXPECT_EQ(b->m_entryDoor, ENTRY_DOOR_NONE);

    g_events.clear();
    // The displaced b comes back as a passenger, which tries the passenger path on a vehicle that
    // already has a driver.
    Report(
        PA_ENTERED_VEHICLE,
        [](CBitWriter& o) {
            o.WriteCompactId(0);
            o.WriteC8(2);
        },
        b);
    EXPECT_EQ(g_events, "onPlayerEnteredVehicle(P9,V0,2)");
    EXPECT_EQ(v->GetSeatOccupant(2), b->Id());
    // p drives and b sits in seat 2, yet the count is 1: it covers the passenger seats and leaves
    // out the driver.
    EXPECT_EQ(v->GetOccupiedSeatCount(), 1);
    EXPECT_TRUE(b->m_passenger);
    EXPECT_EQ(b->m_seat, 2);
    EXPECT_EQ(PlayerVehicle(*c), w);  // the stale holder keeps his own vehicle
    EXPECT_EQ(w->GetDriver(), c->Id());
}

// A vehicle stays occupied and not idle while anyone is in it, even without a driver. Only the
// last exit turns both flags round.
TEST_F(VehicleEntry, ExitedAsLastOccupantAndWithOneLeft) {
    Seat(*p, *v, 0);
    Seat(*b, *v, 1);
    v->SetEnterExitPending(true);
    auto exit = [&](CPlayerPool* who) {
        Report(
            PA_EXITED_VEHICLE, [](CBitWriter& o) { o.WriteCompactId(0); }, who);
    };

    exit(p);  // one passenger left
    EXPECT_EQ(g_events, "onPlayerExitedVehicle(P3,V0)");
    EXPECT_EQ(v->GetDriver(), SEAT_EMPTY);
    EXPECT_TRUE(v->GetOccupied());
    EXPECT_FALSE(v->GetIdle());
    EXPECT_FALSE(v->GetEnterExitPending());
    EXPECT_EQ(PlayerVehicle(*p), nullptr);

    exit(b);  // the last one
    EXPECT_EQ(v->GetSeatOccupant(1), SEAT_EMPTY);
    EXPECT_FALSE(v->GetOccupied());
    EXPECT_TRUE(v->GetIdle());
    // The exact time is not fixed by the test, so any value but 0 will do.
    EXPECT_GT(v->GetLastUsedTime(), 0u);
    EXPECT_FALSE(b->m_passenger);
    EXPECT_EQ(b->m_seat, 0);
}

// The first byte selects the kind: 13 announces an exit and carries a vehicle, 14 asks for an
// entry and carries a vehicle and a seat code.
TEST_F(VehicleEntry, EntryStateKinds) {
    // Exit: pending set, a cancel keeps it set.
    g_cancel = true;
    // Cancelling the exit event does not undo the pending flag, unlike a cancelled door entry,
    // which leaves no trace on the seat.
    Report(PA_VEHICLE_ENTRY_STATE, [](CBitWriter& o) {
        o.WriteC8(13);
        o.WriteCompactUInt(0);
    });
    EXPECT_EQ(g_events, "onPlayerExitingVehicle(P3,V0)");
    EXPECT_TRUE(v->GetEnterExitPending());
    // The rows below expect their entries to go through, so the cancel must be lifted first.
    g_cancel = false;

    struct Case {
        uint32_t vehicle;
        uint32_t seatCode;
        bool driverTaken;
        const char* events;
        uint8_t driver;      // after
        uint8_t seat, held;  // a passenger seat and what it holds after
        uint8_t entryCode;
    };
    // Code 11 asks for seat 1, but with the driver field free it is turned into 15 and reserves
    // the driver. With b driving, 11 stays 11 and reserves seat 1. Code 15 on a taken driver field
    // raises no event and reserves nothing, though the code is still stored. An unknown vehicle
    // leaves the code at 127.
    const Case cases[] = {
        {0, 15, false, "onPlayerEnteringVehicle(P3,V0,15)", SEAT_RESERVED, 1, SEAT_EMPTY, 15},
        {0, 15, true, "", 9, 1, SEAT_EMPTY, 15},
        {0, 11, false, "onPlayerEnteringVehicle(P3,V0,15)", SEAT_RESERVED, 1, SEAT_EMPTY, 15},
        {0, 11, true, "onPlayerEnteringVehicle(P3,V0,11)", 9, 1, SEAT_RESERVED, 11},
        {0, 12, true, "onPlayerEnteringVehicle(P3,V0,12)", 9, 2, SEAT_RESERVED, 12},
        {0, 16, true, "onPlayerEnteringVehicle(P3,V0,16)", 9, 3, SEAT_RESERVED, 16},
        {2500, 15, false, "", SEAT_EMPTY, 1, SEAT_EMPTY, 127},
        {65541, 12, false, "", SEAT_EMPTY, 1, SEAT_EMPTY, 127},  // not vehicle 5
    };
    for (const Case& k : cases) {
        // A new pool for each row drops old reservations. The pointers from SetUp are dead after
        // this, so v is looked up again, and six vehicles make sure that ID 5 exists.
        ReleaseAllVehicles();
        for (int i = 0; i < 6; ++i) ASSERT_NE(AllocateVehicle(), nullptr);
        v = LookupVehicle(0);
        // 65541 is 65536 + 5: cut to 16 bits it would reach this vehicle, whose driver field must
        // stay empty in every row.
        CVehiclePool* five = LookupVehicle(5);
        if (k.driverTaken) Seat(*b, *v, 0);
        p->m_entryDoor = ENTRY_DOOR_NONE;
        p->m_entryVehicle = CEntityHandle{};
        g_events.clear();
        Report(PA_VEHICLE_ENTRY_STATE, [&](CBitWriter& o) {
            o.WriteC8(14);
            o.WriteCompactUInt(k.vehicle);
            o.WriteCompactUInt(k.seatCode);
        });
        const std::string what = std::to_string(k.vehicle) + "/" + std::to_string(k.seatCode);
        EXPECT_EQ(g_events, k.events) << what;
        EXPECT_EQ(v->GetDriver(), k.driver) << what;
        EXPECT_EQ(v->GetSeatOccupant(k.seat), k.held) << what;
        EXPECT_EQ(p->m_entryDoor, k.entryCode) << what;
        EXPECT_EQ(five->GetDriver(), SEAT_EMPTY) << what;
        // The rows with an event are the ones that reserve, so the entry handle and the pending
        // flag must follow the event, while the stored code need not.
        const bool reserved = !std::string(k.events).empty();
        EXPECT_EQ(p->m_entryVehicle.IsNull(), !reserved) << what;
        EXPECT_EQ(v->GetEnterExitPending(), reserved) << what;
    }
    // Any other kind only goes on.
    g_events.clear();
    // Kind 50 must raise no event.
    Report(PA_VEHICLE_ENTRY_STATE, [](CBitWriter& o) {
        o.WriteC8(50);
        o.WriteCompactUInt(0);
    });
    EXPECT_EQ(g_events, "");
}

// This report names a door and the server works out the code: door 0 gives 15, 1 gives 11, 2 gives
// 12 and 3 gives 16. As with the entry state, door 1 leads to the driver field while that is free.
TEST_F(VehicleEntry, DoorEntry) {
    struct Case {
        uint32_t door;
        bool driverTaken;
        const char* events;
        uint8_t entryCode;
        uint8_t seat, held;  // 0: the driver field
    };
    const Case cases[] = {
        {0, false, "onPlayerEnteringVehicle(P3,V0,15)", 15, 0, SEAT_RESERVED},
        {0, true, "", 15, 0, 9},
        {1, false, "onPlayerEnteringVehicle(P3,V0,15)", 15, 0, SEAT_RESERVED},
        {1, true, "onPlayerEnteringVehicle(P3,V0,11)", 11, 1, SEAT_RESERVED},
        {2, true, "onPlayerEnteringVehicle(P3,V0,12)", 12, 2, SEAT_RESERVED},
        {3, true, "onPlayerEnteringVehicle(P3,V0,16)", 16, 3, SEAT_RESERVED},
        {4, false, "", 0, 0, SEAT_EMPTY},
    };
    // The entry code is not reset between rows, so the 0 expected for door 4 has to replace the 16
    // that door 3 left.
    for (const Case& k : cases) {
        v->ResetToSpawn();
        v->SetEnterExitPending(false);
        // ResetToSpawn works on the vehicle; b's own handle has to be cleared separately before he
        // is seated again.
        b->m_vehicle = CEntityHandle{};
        if (k.driverTaken) Seat(*b, *v, 0);
        p->m_entryVehicle = CEntityHandle{};
        g_events.clear();
        Report(PA_ENTERING_VEHICLE_DOOR, [&](CBitWriter& o) {
            o.WriteCompactId(0);
            o.WriteCompactUInt(k.door);
        });
        const std::string what = "door " + std::to_string(k.door);
        EXPECT_EQ(g_events, k.events) << what;
        EXPECT_EQ(p->m_entryDoor, k.entryCode) << what;
        EXPECT_EQ(k.seat == 0 ? v->GetDriver() : v->GetSeatOccupant(k.seat), k.held) << what;
        EXPECT_EQ(PlayerEntryVehicle(*p) == v, !std::string(k.events).empty()) << what;
    }
    // A cancel reserves nothing.
    v->ResetToSpawn();
    p->m_entryVehicle = CEntityHandle{};
    // Stays set to the end of the test; SetUp clears it for the next one.
    g_cancel = true;
    Report(PA_ENTERING_VEHICLE_DOOR, [](CBitWriter& o) {
        o.WriteCompactId(0);
        o.WriteCompactUInt(0);
    });
    EXPECT_EQ(v->GetDriver(), SEAT_EMPTY);
    EXPECT_TRUE(p->m_entryVehicle.IsNull());
}

// This report carries only a vehicle ID. It asks for the driver field and is stored as code 0.
TEST_F(VehicleEntry, EntryWithoutDoorFreeAndTaken) {
    auto enter = [&] { Report(PA_ENTERING_VEHICLE, [](CBitWriter& o) { o.WriteC16(0); }); };
    enter();
    EXPECT_EQ(g_events, "onPlayerEnteringVehicle(P3,V0,0)");
    EXPECT_EQ(v->GetDriver(), SEAT_RESERVED);
    EXPECT_TRUE(v->GetEnterExitPending());
    EXPECT_EQ(PlayerEntryVehicle(*p), v);
    EXPECT_EQ(p->m_entryDoor, 0);

    g_events.clear();
    p->m_entryDoor = ENTRY_DOOR_NONE;
    // b asks for the seat p has just reserved. A reservation counts as taken, so there is no event
    // and no handle, but b's code still reads 0.
    Report(
        PA_ENTERING_VEHICLE, [](CBitWriter& o) { o.WriteC16(0); }, b);
    EXPECT_EQ(g_events, "");
    EXPECT_EQ(b->m_entryDoor, 0);
    EXPECT_TRUE(b->m_entryVehicle.IsNull());
}

// The driver's island change is copied to his vehicle: v takes the 3 that was sent and w keeps its
// 1. Death then has to take a player out of his seat just as an exit report does.
TEST_F(VehicleEntry, IslandInACarAndDeathAsDriverAndPassenger) {
    Seat(*p, *v, 0);
    Report(PA_ISLAND_CHANGE, [](CBitWriter& o) { o.WriteC8(3); });
    EXPECT_EQ(v->GetStatusByte(), 3);
    EXPECT_EQ(w->GetStatusByte(), 1);

    Seat(*b, *v, 2);
    auto die = [&](CPlayerPool* who) {
        Report(
            PA_DEATH,
            [](CBitWriter& o) {
                o.WriteUInt8(255);
                o.WriteUInt8(0);
                o.WriteUInt8(0);
            },
            who);
    };
    g_events.clear();
    // The death event comes before the exit event, and b in seat 2 keeps the vehicle occupied.
    die(p);
    EXPECT_EQ(g_events, "onPlayerDeath(P3,0)onPlayerExitedVehicle(P3,V0)");
    EXPECT_EQ(v->GetDriver(), SEAT_EMPTY);
    EXPECT_TRUE(v->GetOccupied());  // b is still in
    EXPECT_EQ(PlayerVehicle(*p), nullptr);

    g_events.clear();
    // With b gone nobody is left, so the vehicle becomes idle as after a normal last exit.
    die(b);
    EXPECT_EQ(g_events, "onPlayerDeath(P9,0)onPlayerExitedVehicle(P9,V0)");
    EXPECT_EQ(v->GetSeatOccupant(2), SEAT_EMPTY);
    EXPECT_FALSE(v->GetOccupied());
    EXPECT_TRUE(v->GetIdle());
    EXPECT_EQ(PlayerVehicle(*b), nullptr);
}

// A player who leaves between asking for a seat and sitting in it would block it for good. His
// clean-up ends the entry as a failed one, with the event and the seat number, and frees the seat
// only if it is still reserved.
TEST_F(VehicleEntry, LeavingFreesTheSeatHisEntryReserved) {
    struct Case {
        const char* name;
        uint8_t sub;
        uint32_t door;
        bool driverTaken;
        bool takenMeanwhile;  // another player sits in the reserved seat by now
        uint8_t seat;         // 0: the driver field
        const char* events;
    };
    const Case cases[] = {
        {"door 15", PA_ENTERING_VEHICLE_DOOR, 0, false, false, 0, "onPlayerFailedVehicleEntry(P3,V0,0)"},
        {"door 12", PA_ENTERING_VEHICLE_DOOR, 2, true, false, 2, "onPlayerFailedVehicleEntry(P3,V0,2)"},
        {"after 77", PA_ENTERING_VEHICLE, 0, false, false, 0, "onPlayerFailedVehicleEntry(P3,V0,0)"},
        {"door 12 taken", PA_ENTERING_VEHICLE_DOOR, 2, true, true, 2, "onPlayerFailedVehicleEntry(P3,V0,2)"},
        {"77 taken", PA_ENTERING_VEHICLE, 0, false, true, 0, "onPlayerFailedVehicleEntry(P3,V0,0)"},
    };
    for (const Case& k : cases) {
        v->ResetToSpawn();
        c->m_vehicle = CEntityHandle{};
        // The door 2 rows need a driver in place, the state in which DoorEntry shows that door 2
        // reserves seat 2.
        if (k.driverTaken) Seat(*c, *v, 0);
        if (k.sub == PA_ENTERING_VEHICLE)
            Report(PA_ENTERING_VEHICLE, [](CBitWriter& o) { o.WriteC16(0); });
        else
            Report(PA_ENTERING_VEHICLE_DOOR, [&](CBitWriter& o) {
                o.WriteCompactId(0);
                o.WriteCompactUInt(k.door);
            });
        // Without a reservation the rest of the row would prove nothing, so the test stops here.
        ASSERT_EQ(k.seat == 0 ? v->GetDriver() : v->GetSeatOccupant(k.seat), SEAT_RESERVED) << k.name;
        // Puts b's ID over the reservation. The failed event is still due, but the seat must keep
        // b.
        if (k.takenMeanwhile) Seat(*b, *v, k.seat);
        g_events.clear();
        ReleaseVehiclesOnLeave(*p);
        EXPECT_EQ(g_events, k.events) << k.name;
        const uint8_t expect = k.takenMeanwhile ? b->Id() : SEAT_EMPTY;
        EXPECT_EQ(k.seat == 0 ? v->GetDriver() : v->GetSeatOccupant(k.seat), expect) << k.name;
        EXPECT_FALSE(v->GetEnterExitPending()) << k.name;
        EXPECT_TRUE(p->m_entryVehicle.IsNull()) << k.name;
        EXPECT_EQ(p->m_entryDoor, 0) << k.name;
        if (k.takenMeanwhile) EXPECT_EQ(PlayerVehicle(*b), v) << k.name;
        // Lets b start the next row in no vehicle.
        b->m_vehicle = CEntityHandle{};
    }
}

// Both clean-up calls run one after the other, and between them the wreck and the exit may each be
// reported once only.
TEST_F(VehicleEntry, LeavingDriverWrecksOnceThenExits) {
    Seat(*p, *v, 0);
    // At this health the driver's leaving wrecks the vehicle, and the wreck is reported before the
    // exit.
    v->m_health = 200.0f;
    ReleaseVehiclesOnLeave(*p);
    ReleasePlayerVehicle(p);
    EXPECT_EQ(g_events, "onVehicleWrecked(V0)onPlayerExitedVehicle(P3,V0)");
    EXPECT_TRUE(v->GetWrecked());
    EXPECT_EQ(v->GetDriver(), SEAT_EMPTY);
    EXPECT_FALSE(v->GetOccupied());

    // A passenger who leaves while the driver stays changes nothing but his seat.
    v->ResetToSpawn();  // health 1000 again
    // With b driving and health restored, p leaves as a passenger: no wreck, and the vehicle stays
    // occupied.
    Seat(*b, *v, 0);
    Seat(*p, *v, 2);
    g_events.clear();
    ReleaseVehiclesOnLeave(*p);
    ReleasePlayerVehicle(p);
    EXPECT_EQ(g_events, "onPlayerExitedVehicle(P3,V0)");
    EXPECT_EQ(v->GetSeatOccupant(2), SEAT_EMPTY);
    EXPECT_EQ(v->GetDriver(), b->Id());
    EXPECT_TRUE(v->GetOccupied());
    EXPECT_FALSE(v->GetWrecked());
}

// DeletePlayer alone must empty the seats; no clean-up call is made first. It is tried on a driver
// in v and on a passenger in w.
TEST_F(VehicleEntry, DeletedPlayerLeavesNoSeatBehind) {
    Seat(*p, *v, 0);
    Seat(*b, *w, 3);
    DeletePlayer(p);
    p = nullptr;
    DeletePlayer(b);
    b = nullptr;
    EXPECT_EQ(v->GetDriver(), SEAT_EMPTY);
    EXPECT_EQ(w->GetSeatOccupant(3), SEAT_EMPTY);
    EXPECT_FALSE(v->GetOccupied());
    EXPECT_TRUE(w->GetIdle());
}

// A handler removes the vehicle and a new one takes its ID: nothing reaches the new one.
TEST_F(VehicleEntry, HandlerGivesTheVehicleIdAway) {
    // Deletes vehicle 0 and checks that the next one allocated gets the same ID. Code that kept
    // only the ID across an event would then write to the wrong vehicle.
    auto replace = [&] {
        CVehiclePool* old = LookupVehicle(0);
        if (!old) return;
        DeleteVehicle(old);
        ASSERT_EQ(AllocateVehicle()->GetId(), 0u);
    };
    struct Case {
        const char* name;
        uint8_t sub;
        std::function<void(CBitWriter&)> payload;
    };
    const Case cases[] = {
        {"77", PA_ENTERING_VEHICLE, [](CBitWriter& o) { o.WriteC16(0); }},
        {"76", PA_ENTERING_VEHICLE_DOOR,
         [](CBitWriter& o) {
             o.WriteCompactId(0);
             o.WriteCompactUInt(0);
         }},
        {"75", PA_VEHICLE_ENTRY_STATE,
         [](CBitWriter& o) {
             o.WriteC8(15);
             o.WriteCompactUInt(0);
             o.WriteCompactUInt(15);
         }},
        {"29", PA_ENTERED_VEHICLE,
         [](CBitWriter& o) {
             o.WriteCompactId(0);
             o.WriteC8(0);
         }},
        {"28", PA_FAILED_VEHICLE_ENTRY, [](CBitWriter& o) { o.WriteCompactId(0); }},
        {"30", PA_EXITED_VEHICLE, [](CBitWriter& o) { o.WriteCompactId(0); }},
    };
    // v may point to a deleted vehicle once the hook has run, so the vehicle is found by its ID.
    // Each row works on the one the row before left behind.
    for (const Case& k : cases) {
        g_onEvent = replace;
        Report(k.sub, k.payload);
        // Taken out at once, so that the checks and the next row start without it.
        g_onEvent = nullptr;
        CVehiclePool* now = LookupVehicle(0);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->GetDriver(), SEAT_EMPTY) << k.name;
        // The new vehicle has the old ID, yet neither of the player's handles may resolve to it.
        EXPECT_EQ(PlayerVehicle(*p), nullptr) << k.name;
        EXPECT_EQ(PlayerEntryVehicle(*p), nullptr) << k.name;
    }
}

}  // namespace
