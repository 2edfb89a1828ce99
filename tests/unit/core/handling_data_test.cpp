// The handling reader over one fixture written with LF and with CR LF line ends, the built-in
// record of model 90, the shared record of models 103 and 149, and the vehicle record slots.
#include "core/handling_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/log.h"

namespace {

// Puts a CR before each LF and leaves the other characters alone. A CR that is already there
// stays, so the BLISTA line, typed with CR LF in the fixture, ends in CR CR LF when the whole text
// goes through here.
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Hands the text to LoadHandlingDataFrom as an in-memory stream and returns the loader's count of
// accepted lines. fmemopen wants a writable pointer, hence the copy of the const argument. The
// stream reads from that copy, so it is closed before the copy goes out of scope.
uint8_t LoadText(const std::string& text) {
    std::string data = text;
    FILE* file = fmemopen(&data[0], data.size(), "r");
    EXPECT_NE(file, nullptr);
    const uint8_t count = LoadHandlingDataFrom(file);
    std::fclose(file);
    return count;
}

// Columns: name, mass, dimensions, centre of mass, submerged, traction multiplier, loss, bias,
// gears, max velocity, acceleration, drive, engine, brake deceleration, bias, ABS, steering
// lock, suspension force, damping, seat offset, collision damage, value, suspension upper,
// lower, bias, flags (hex), front lights, rear lights.
const std::string kFixture =
    std::string(
        "; LANDSTAL 1.0 a comment\n"
        "\n"
        "LANDSTAL 1800.0 2.0 5.0 2.0 0.0 0.0 0.25 85 0.85 0.85 0.51 5 160.0 20.0 4 D 6.2 0.6 0 35.0 2.0 0.1 0.27 0.35 "
        "25000 0.25 -0.1 0.5 C00B 0 1\n"
        "TOYZ 100.0 0.5 1.0 0.5 0.0 0.0 0.0 70 1.0 0.8 0.5 1 75.0 25.0 R E 5.5 0.5 0 25.0 1.5 0.1 0.2 0.5 1000 0.1 "
        "-0.1 "
        "0.5 2 0 0\n"
        "GHOST 5000.0 3.0 9.0 3.0 0.0 0.0 -0.2 90 0.7 0.7 0.45 4 140.0 14.0 F D 5.0 0.45 1 32.0 1.2 0.09 0.3 0.2 40000 "
        "0.3 -0.2 0.4 200 1 1\n"
        "IDAHO 1500.0 2.2 5.4 1.4 0.0 0.0 0.0 75 0.75 0.8 0.5 4 150.0 18.0 R P 7.0 0.55 1 30.0 1.5 0.12 0.3 0.4 19000 "
        "0.3 -0.15 0.45 10 1 2\n"
        "NOSUCHCAR 1.0 2.0 3.0\n"
        "BLISTA 1100.0 2.0 4.2 1.4 0.0 0.0 0.0 75 0.8 0.8 0.5 5 165.0 26.0 F P 8.0 0.55 0 32.0 2.0 0.1 0.2 0.3 18000 "
        "0.3 -0.1 0.5 2001 0 1\r\n"
        "CHEETAH 1200.0\n") +
    // Over-long: the remainder, which would start a LANDSTAL line, is not a line of its own.
    "RUMPO 2500.0" + std::string(250, ' ') + "LANDSTAL 1.0\n" + std::string(300, 'x') + " 1.0 2.0\n";

// Runs a test body once with LF (false) and once with CR LF (true). A run starts from the built-in
// record of model 90 and ends with the tables freed, which lets the tests expect exact record
// counts.
class HandlingDataTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        m_savedServer = ServerLogPath();
        m_savedScript = ScriptLogPath();
        // Anything logged while the odd fixture lines are read goes to /dev/null instead of the
        // logs in use.
        SetLogPaths("/dev/null", "/dev/null");
        BuildDefaultHandlingData();
    }
    void TearDown() override {
        FreeHandlingData();
        SetLogPaths(m_savedServer, m_savedScript);
    }
    std::string m_savedServer, m_savedScript;
};

}  // namespace

// Zero has two meanings here: it is the index of model 90 and also the answer for models without
// an index of their own. Model 115 takes no number, so 114 gives 24 and 116 gives 25. Model 124
// gives 0 too, yet its place is kept: 123 gives 32 and 126 gives 35.
TEST(HandlingData, HandlingIndexOfModels) {
    const std::pair<int, int> cases[] = {{90, 0},   {114, 24}, {115, 0},  {116, 25}, {123, 32}, {126, 35},
                                         {146, 55}, {147, 0},  {148, 56}, {149, 0},  {150, 0},  {124, 0}};
    for (const auto& c : cases) EXPECT_EQ(HandlingIndexOfModel(c.first), c.second) << c.first;
}

TEST(HandlingData, BuiltInRecordIsModel90Only) {
    BuildDefaultHandlingData();
    EXPECT_EQ(ModelHandlingCount(), 1u);
    const CHandlingData* h = LookupModelHandling(90);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->modelRecord);
    EXPECT_EQ(h->model, 90);
    EXPECT_EQ(h->index, 0);
    EXPECT_FLOAT_EQ(h->mass, 1700.0f);
    EXPECT_FLOAT_EQ(h->dimensions[1], 5.0f);
    EXPECT_FLOAT_EQ(h->centreOfMass[2], 0.25f);
    EXPECT_EQ(h->percentSubmerged, 85);
    EXPECT_EQ(h->driveType, '4');
    EXPECT_EQ(h->engineType, 'D');
    EXPECT_EQ(h->numberOfGears, 5);
    EXPECT_FLOAT_EQ(h->suspensionLowerLimit, -0.1f);
    EXPECT_EQ(h->flags, 0xC00Bu);
    EXPECT_EQ(h->monetaryValue, 25000);
    EXPECT_EQ(h->rearLights, 1);
    // Models 103 and 149 have no record until a handling line names one of them; 89 and 151 lie
    // just outside the model range.
    for (int model : {91, 103, 149, 150, 124, 89, 151}) EXPECT_EQ(LookupModelHandling(model), nullptr) << model;
    FreeHandlingData();
    EXPECT_EQ(LookupModelHandling(90), nullptr);
    EXPECT_EQ(ModelHandlingCount(), 0u);
}

// Nothing here calls BuildDefaultHandlingData, so the record of model 90 has to come from
// LoadHandlingData itself, even when the file can't be opened.
TEST(HandlingData, MissingFileGivesZeroAndKeepsTheBuiltIns) {
    EXPECT_EQ(LoadHandlingData("/nonexistent/handling.cfg"), 0);
    ASSERT_NE(LookupModelHandling(90), nullptr);
    EXPECT_FLOAT_EQ(LookupModelHandling(90)->mass, 1700.0f);
    FreeHandlingData();
}

TEST_P(HandlingDataTest, FixtureLines) {
    const std::string text = GetParam() ? Crlf(kFixture) : kFixture;
    // LANDSTAL, TOYZ, GHOST, IDAHO, BLISTA, CHEETAH and RUMPO count; the comment, the blank
    // line, the unknown name and the long name do not.
    EXPECT_EQ(LoadText(text), 7);
    // The count equals the number of accepted lines because LANDSTAL refills the record model 90
    // already had: one record from the start plus six new ones.
    EXPECT_EQ(ModelHandlingCount(), 7u);  // 90, 103 (149's), 150, 91, 102, 105, 130
    ASSERT_NE(LookupModelHandling(130), nullptr);
    EXPECT_FLOAT_EQ(LookupModelHandling(130)->mass, 2500.0f);

    const CHandlingData* landstal = LookupModelHandling(90);
    ASSERT_NE(landstal, nullptr);
    // Also covers the over-long RUMPO line, whose tail "LANDSTAL 1.0" starts at offset 262. Were
    // that tail read as a line of its own, the mass here would be 1.0.
    EXPECT_FLOAT_EQ(landstal->mass, 1800.0f);
    EXPECT_EQ(landstal->index, 0);
    EXPECT_EQ(landstal->flags, 0xC00Bu);
    EXPECT_EQ(landstal->rearLights, 1);

    const CHandlingData* toyz = LookupModelHandling(149);
    ASSERT_NE(toyz, nullptr);
    // Compares pointers, not values: models 103 and 149 must lead to one and the same record. Its
    // index is the slot of model 103 (103 - 90 = 13), while its model field holds 149 after a TOYZ
    // line.
    EXPECT_EQ(LookupModelHandling(103), toyz);
    EXPECT_EQ(toyz->model, 149);
    EXPECT_EQ(toyz->index, 13);
    EXPECT_EQ(toyz->handlingIndex, 13);
    EXPECT_FLOAT_EQ(toyz->mass, 100.0f);
    EXPECT_EQ(toyz->driveType, 'R');
    EXPECT_EQ(toyz->engineType, 'E');

    const CHandlingData* ghost = LookupModelHandling(150);
    ASSERT_NE(ghost, nullptr);
    // The two indexes part here: index is the table slot, 150 - 90 = 60, while handlingIndex is
    // what HandlingIndexOfModel gives for 150, which is 0.
    EXPECT_EQ(ghost->index, 60);
    EXPECT_EQ(ghost->handlingIndex, 0);
    EXPECT_FLOAT_EQ(ghost->mass, 5000.0f);
    EXPECT_FLOAT_EQ(ghost->centreOfMass[2], -0.2f);
    EXPECT_EQ(ghost->flags, 0x200u);
    EXPECT_EQ(ghost->abs, 1);

    const CHandlingData* idaho = LookupModelHandling(91);
    ASSERT_NE(idaho, nullptr);
    // The flags column is hexadecimal: the text "10" means 0x10, the open doors flag. Read as
    // decimal it would be 0x0A.
    EXPECT_EQ(idaho->flags, HANDLING_FLAG_OPEN_DOORS);
    EXPECT_EQ(idaho->numberOfGears, 4);
    EXPECT_FLOAT_EQ(idaho->maxVelocity, 150.0f);
    EXPECT_FLOAT_EQ(idaho->engineAcceleration, 18.0f);
    EXPECT_FLOAT_EQ(idaho->seatOffsetDistance, 0.3f);
    EXPECT_FLOAT_EQ(idaho->collisionDamageMultiplier, 0.4f);
    EXPECT_EQ(idaho->monetaryValue, 19000);
    EXPECT_FLOAT_EQ(idaho->suspensionUpperLimit, 0.3f);
    EXPECT_FLOAT_EQ(idaho->suspensionLowerLimit, -0.15f);
    EXPECT_FLOAT_EQ(idaho->suspensionBias, 0.45f);
    EXPECT_EQ(idaho->frontLights, 1);
    EXPECT_EQ(idaho->rearLights, 2);

    // The CR LF line reads its last field; the short line zeroes what it lacks.
    ASSERT_NE(LookupModelHandling(102), nullptr);
    EXPECT_EQ(LookupModelHandling(102)->rearLights, 1);
    EXPECT_EQ(LookupModelHandling(102)->flags, 0x2001u);
    const CHandlingData* cheetah = LookupModelHandling(105);
    ASSERT_NE(cheetah, nullptr);
    EXPECT_FLOAT_EQ(cheetah->mass, 1200.0f);
    EXPECT_EQ(cheetah->numberOfGears, 0);
    // A drive type missing from the line is the zero byte, not the character '0'.
    EXPECT_EQ(cheetah->driveType, 0);

    EXPECT_EQ(LookupModelHandling(92), nullptr);
}

// A TOYZ line comes first, so it has to create the shared record, and the later PONY and TOYZ
// lines refill it. The mass goes 50, 60, 70, and the count stays at two: model 90 and the shared
// record.
TEST_P(HandlingDataTest, ToyzWithoutPonyCreatesTheSharedRecordOnce) {
    const std::string text = std::string("TOYZ 50.0\nPONY 60.0\nTOYZ 70.0\n");
    EXPECT_EQ(LoadText(GetParam() ? Crlf(text) : text), 3);
    EXPECT_EQ(ModelHandlingCount(), 2u);
    EXPECT_FLOAT_EQ(LookupModelHandling(103)->mass, 70.0f);
    EXPECT_EQ(LookupModelHandling(103)->model, 149);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, HandlingDataTest, ::testing::Values(false, true));

TEST(HandlingData, VehicleRecordsTakeTheLowestFreeSlot) {
    BuildDefaultHandlingData();
    CHandlingData* first = AllocateVehicleHandling(90);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->index, 0);
    // In a vehicle record index is the slot number and model stays 0; the handling values are
    // copied from the model's record.
    EXPECT_EQ(first->model, 0);
    EXPECT_FALSE(first->modelRecord);
    EXPECT_FLOAT_EQ(first->mass, 1700.0f);
    EXPECT_EQ(first->flags, 0xC00Bu);
    // An invalid model gives an all-zero record.
    CHandlingData* zero = AllocateVehicleHandling(124);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->index, 1);
    EXPECT_FLOAT_EQ(zero->mass, 0.0f);
    EXPECT_EQ(VehicleHandlingCount(), 2u);

    // Slots 0 and 1 are taken, so this fills the rest, and the next request must give null.
    for (size_t i = 2; i < MAX_VEHICLE_HANDLING; ++i) ASSERT_NE(AllocateVehicleHandling(90), nullptr) << i;
    EXPECT_EQ(AllocateVehicleHandling(90), nullptr);
    FreeVehicleHandling(7);
    FreeVehicleHandling(7);  // a free slot stays free, the count falls once
    FreeVehicleHandling(-1);
    FreeVehicleHandling(2500);
    EXPECT_EQ(VehicleHandlingCount(), MAX_VEHICLE_HANDLING - 1);
    EXPECT_EQ(VehicleHandlingAt(7), nullptr);
    CHandlingData* again = AllocateVehicleHandling(90);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->index, 7);
    EXPECT_EQ(VehicleHandlingAt(7), again);
    EXPECT_EQ(VehicleHandlingAt(2500), nullptr);

    FreeHandlingData();
    EXPECT_EQ(VehicleHandlingCount(), 0u);
    // A missing model record doesn't make the allocation fail; null is kept for a full table.
    EXPECT_EQ(AllocateVehicleHandling(90)->index, 0);  // no model record now: zeros
    EXPECT_FLOAT_EQ(VehicleHandlingAt(0)->mass, 0.0f);
    // Releases slot 0 again, so the next test starts with no vehicle records.
    FreeHandlingData();
}

TEST(HandlingData, VehicleCopyOfModel149IsModel103s) {
    BuildDefaultHandlingData();
    std::string text = "PONY 321.0\n";
    LoadText(text);
    const CHandlingData* copy = AllocateVehicleHandling(149);
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->mass, 321.0f);
    // Comes from the shared record, since HandlingIndexOfModel(149) alone would give 0.
    EXPECT_EQ(copy->handlingIndex, 13);
    FreeHandlingData();
}
